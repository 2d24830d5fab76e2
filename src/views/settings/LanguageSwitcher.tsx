import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { changeInterfaceLanguage, INTERFACE_LANGUAGES, type InterfaceLanguage } from "../../i18n";
import styles from "./settings.module.css";

type LanguageEntry = (typeof INTERFACE_LANGUAGES)[number];

/** The list entry of a code; else the first with the same primary subtag; else the first entry. */
export function languageEntryFor(code: string | undefined): LanguageEntry {
  const exact = INTERFACE_LANGUAGES.find((entry) => entry.code === code);
  if (exact) return exact;
  const primary = (code ?? "").split("-")[0]?.toLowerCase();
  return INTERFACE_LANGUAGES.find((entry) => entry.code.split("-")[0] === primary) ?? INTERFACE_LANGUAGES[0];
}

export interface LanguageSwitcherProps {
  className?: string;
  placement?: "top" | "bottom";
}

export function LanguageSwitcher({ className, placement = "top" }: LanguageSwitcherProps) {
  const { i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const current = languageEntryFor(i18n.language);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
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

  return (
    <div ref={root} className={`${styles.languageSwitcher} ${className ?? ""}`}>
      <button type="button" className={styles.secondaryButton} aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen((value) => !value)} data-testid="language-switcher">
        <span aria-hidden>{current.flag}</span> {current.nativeName}
      </button>
      {open && (
        <ul role="listbox" className={placement === "bottom" ? `${styles.languageList} ${styles.languageListBottom}` : styles.languageList}>
          {INTERFACE_LANGUAGES.map((entry) => (
            <li key={entry.code} role="option" aria-selected={entry.code === current.code}>
              <button
                type="button"
                onClick={() => {
                  setOpen(false);
                  void changeInterfaceLanguage(entry.code as InterfaceLanguage);
                }}
              >
                <span aria-hidden>{entry.flag}</span> {entry.nativeName} {entry.code === current.code ? "✓" : ""}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
