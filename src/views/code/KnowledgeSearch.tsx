// A keyboard-driven search palette over one book's knowledge, floating above the page.

import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { InlineText } from "../../components";
import { backendTextIn } from "../../lib/backendTexts";
import { knowledgeSearchRead } from "../../lib/query";
import type { UnifiedSearchItem } from "../../types";
import {
  SEARCH_CATEGORIES,
  categoryIcon,
  codeTargetOf,
  moveSelection,
  navigationFor,
  paletteItems,
  titleKind,
  subtitleKind,
  type CodeTarget,
  type SearchCategory,
} from "./knowledgeSearchRules";
import styles from "./knowledgeSearch.module.css";

/** The pause after the last keystroke before the back end is asked. */
export const SEARCH_DEBOUNCE_MS = 150;

interface KnowledgeSearchProps {
  isOpen: boolean;
  onClose: () => void;
  bookPath?: string;
  projectName?: string;
  onNavigateToCode: (target: CodeTarget) => void;
  onNavigateToChapter: (chapterId: string) => void;
  onNavigateToLearningStep?: (stepId: string) => void;
}

export function KnowledgeSearch(props: KnowledgeSearchProps) {
  const { isOpen, onClose, bookPath, onNavigateToCode, onNavigateToChapter, onNavigateToLearningStep } = props;
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const projectName = props.projectName || "项目";
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState<SearchCategory>("all");
  // The query the back end is asked: the typed one after a pause, blank at once.
  const [asked, setAsked] = useState("");
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  // Focus the input shortly after opening; clear everything on closing.
  useEffect(() => {
    if (!isOpen) {
      setQuery("");
      setSelected(0);
      return;
    }
    const timer = window.setTimeout(() => {
      inputRef.current?.focus();
      inputRef.current?.select();
    }, 50);
    return () => window.clearTimeout(timer);
  }, [isOpen]);

  useEffect(() => {
    if (query.trim() === "") {
      setAsked("");
      return;
    }
    const timer = window.setTimeout(() => setAsked(query), SEARCH_DEBOUNCE_MS);
    return () => window.clearTimeout(timer);
  }, [query]);

  // One search per typing pause. The shown results stay until the newer query's answer replaces
  // them (so "no results" never flashes before they show); a blank query shows none.
  const typing = isOpen && Boolean(bookPath) && query.trim() !== "";
  const search = useQuery({
    ...knowledgeSearchRead(bookPath ?? "", asked, category === "all" ? undefined : category),
    enabled: typing && asked !== "",
    placeholderData: asked === "" ? undefined : keepPreviousData,
  });
  const answer = typing ? search.data : undefined;
  const results = useMemo(() => (answer ? paletteItems(answer.items) : []), [answer]);
  const searching = typing && (asked !== query || search.isFetching);
  // A new answer starts at its first item.
  const [selectedIn, setSelectedIn] = useState(answer);
  if (selectedIn !== answer) {
    setSelectedIn(answer);
    setSelected(0);
  }

  // Keep the selected item in view with the least movement.
  useEffect(() => {
    listRef.current?.querySelector(`[data-index="${selected}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const finish = useCallback(
    (action: () => void) => {
      action();
      onClose();
    },
    [onClose],
  );

  const openItem = useCallback(
    (item: UnifiedSearchItem) => {
      const where = navigationFor(item, Boolean(onNavigateToLearningStep));
      if (where.kind === "code") finish(() => onNavigateToCode(where.target));
      else if (where.kind === "chapter") finish(() => onNavigateToChapter(where.chapterId));
      else if (where.kind === "learningStep") finish(() => onNavigateToLearningStep?.(where.stepId));
    },
    [finish, onNavigateToChapter, onNavigateToCode, onNavigateToLearningStep],
  );

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setSelected((index) => moveSelection(index, results.length, event.key as "ArrowDown" | "ArrowUp"));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const item = results[selected];
      if (item) openItem(item);
    }
  };

  // Escape closes the palette wherever the focus is, its own input included: listened for on the
  // window before anything inside can keep the key to itself.
  useEffect(() => {
    if (!isOpen) return;
    const onEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.isComposing) return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener("keydown", onEscape, true);
    return () => window.removeEventListener("keydown", onEscape, true);
  }, [isOpen, onClose]);

  if (!isOpen) return null;
  const trimmed = query.trim();
  const palette = (
    <div className={styles.backdrop} data-testid="knowledge-search-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className={styles.dialog} role="dialog" aria-modal="true" data-testid="knowledge-search" onKeyDown={onKeyDown}>
        <div className={styles.header}>
          <span className={styles.searchIcon}>🔍</span>
          <input
            ref={inputRef}
            className={styles.input}
            value={query}
            placeholder={t("knowledgeSearch.placeholder")}
            onChange={(event) => setQuery(event.target.value)}
            data-testid="knowledge-search-input"
          />
          {searching ? (
            <span className={styles.status} data-testid="knowledge-search-searching" title={t("knowledgeSearch.searching")}>
              ⏳
            </span>
          ) : query ? (
            <button
              type="button"
              className={styles.clear}
              onClick={() => {
                setQuery("");
                inputRef.current?.focus();
              }}
            >
              ✕
            </button>
          ) : (
            <span className={styles.keyHint}>{t("knowledgeSearch.closeEsc")}</span>
          )}
        </div>
        <div className={styles.categories} role="tablist">
          {SEARCH_CATEGORIES.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={category === entry.id}
              className={category === entry.id ? styles.categoryActive : styles.category}
              onClick={() => setCategory(entry.id)}
              data-testid={`knowledge-search-category-${entry.id}`}
            >
              {entry.icon} {t(entry.labelKey)}
            </button>
          ))}
        </div>
        <div className={styles.list} ref={listRef} data-testid="knowledge-search-results">
          {trimmed === "" ? (
            <div className={styles.empty}>
              <p>{t("knowledgeSearch.welcomeHint", { project: projectName })}</p>
              <div className={styles.quick}>
                {(
                  [
                    ["symbol", "📌", "knowledgeSearch.funcDef"],
                    ["concept", "🧠", "knowledgeSearch.coreTerms"],
                    ["chapter", "📖", "knowledgeSearch.tocChapters"],
                    ["learningStep", "🎓", "knowledgeSearch.guidedUnits"],
                  ] as const
                ).map(([id, icon, key]) => (
                  <button key={id} type="button" className={styles.category} onClick={() => setCategory(id)}>
                    {icon} {t(key)}
                  </button>
                ))}
              </div>
            </div>
          ) : results.length === 0 && !searching ? (
            <div className={styles.empty} data-testid="knowledge-search-empty">
              <p className={styles.emptyTitle}>{t("knowledgeSearch.noResults")}</p>
              <p>{t("knowledgeSearch.noResultsHint")}</p>
            </div>
          ) : (
            results.map((item, index) => (
              <div
                key={item.id}
                data-index={index}
                data-category={item.category}
                data-testid="knowledge-search-item"
                aria-selected={index === selected}
                className={index === selected ? styles.itemSelected : styles.item}
                onMouseMove={() => index !== selected && setSelected(index)}
                onClick={() => openItem(item)}
              >
                <span className={styles.itemIcon}>{categoryIcon(item.category)}</span>
                <div className={styles.itemBody}>
                  <div className={styles.itemTitle}>
                    <InlineText text={item.category === "chapter" ? backendTextIn(item.title, language) : item.title} kind={titleKind(item)} query={query} className={styles.titleText} />
                    {item.badge && <span className={styles.badge}>{backendTextIn(item.badge, language)}</span>}
                  </div>
                  {item.subtitle && (
                    <div className={styles.subtitle}>
                      <InlineText text={item.subtitle} kind={subtitleKind(item)} query={query} />
                    </div>
                  )}
                  {item.snippet && (
                    <div className={styles.snippet}>
                      “<InlineText text={item.snippet} kind="name" query={query} />”
                    </div>
                  )}
                  {item.concepts && item.concepts.length > 0 && (
                    <div className={styles.chips}>
                      {item.concepts.map((concept) => (
                        <span key={concept} className={styles.chip}>
                          #{concept}
                        </span>
                      ))}
                    </div>
                  )}
                  <div className={styles.actions} onClick={(event) => event.stopPropagation()}>
                    {item.filePath && (
                      <>
                        <button type="button" className={styles.action} onClick={() => finish(() => onNavigateToCode(codeTargetOf(item, true)))}>
                          💻 {t("knowledgeSearch.jumpCode")}
                        </button>
                        <button type="button" className={styles.action} onClick={() => finish(() => onNavigateToCode({ ...codeTargetOf(item, true), autoExplain: true }))}>
                          ⚡ {t("knowledgeSearch.fourLayer")}
                        </button>
                      </>
                    )}
                    {item.chapterId && (
                      <button type="button" className={styles.action} onClick={() => finish(() => onNavigateToChapter(item.chapterId as string))}>
                        📖 {t("knowledgeSearch.bookChapter")}
                      </button>
                    )}
                    {item.stepId && onNavigateToLearningStep && (
                      <button type="button" className={styles.action} onClick={() => finish(() => onNavigateToLearningStep(item.stepId as string))}>
                        🎓 {t("knowledgeSearch.learningPath")}
                      </button>
                    )}
                  </div>
                </div>
              </div>
            ))
          )}
        </div>
        <div className={styles.footer}>
          <span>{t("knowledgeSearch.tipNavigate")}</span>
          <span>{t("knowledgeSearch.tipSelect")}</span>
          <span>{t("knowledgeSearch.tipExit")}</span>
        </div>
      </div>
    </div>
  );
  return createPortal(palette, document.body);
}
