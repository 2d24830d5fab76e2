import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { changeInterfaceLanguage, INTERFACE_LANGUAGES, type InterfaceLanguage } from "../i18n";
import { broadcastLanguageChanged } from "../lib/windows/events";
import styles from "./LanguageSwitcher.module.css";

/** The language list entry for a catalogue code: exact, else same primary subtag, else the first. */
function currentLanguageEntry(code: string | undefined) {
  const lower = (code ?? "").toLowerCase();
  const exact = INTERFACE_LANGUAGES.find((entry) => entry.code.toLowerCase() === lower);
  if (exact) return exact;
  const primary = lower.split("-")[0];
  return INTERFACE_LANGUAGES.find((entry) => entry.code.toLowerCase().split("-")[0] === primary) ?? INTERFACE_LANGUAGES[0];
}

/** The interface-language menu: flag and native name; the list opens upwards unless told otherwise. */
export function LanguageSwitcher({ className, placement = "top" }: { className?: string; placement?: "top" | "bottom" }) {
  const { i18n, t } = useTranslation();
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const current = currentLanguageEntry(i18n.language);

  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const choose = (code: InterfaceLanguage) => {
    setOpen(false);
    // The other open windows follow once this one has switched and stored the language.
    void changeInterfaceLanguage(code).then(() => broadcastLanguageChanged(code));
  };

  return (
    <div ref={rootRef} className={`language-switcher ${styles.root} ${className ?? ""}`}>
      <button
        type="button"
        className={`language-toggle-button ${styles.trigger}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={t("common.language", "语言")}
        onClick={() => setOpen((value) => !value)}
      >
        <span aria-hidden="true">{current.flag}</span> <span lang={current.code}>{current.nativeName}</span>
      </button>
      {open && (
        <ul role="listbox" className={`language-toggle-list ${styles.list} ${placement === "top" ? styles.top : styles.bottom}`}>
          {INTERFACE_LANGUAGES.map((entry) => (
            <li
              key={entry.code}
              role="option"
              aria-selected={entry.code === current.code}
              className={styles.option}
              onClick={() => choose(entry.code)}
            >
              <span aria-hidden="true">{entry.flag}</span> <span lang={entry.code}>{entry.nativeName}</span>
              {entry.code === current.code && <span className={styles.check}>✓</span>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
