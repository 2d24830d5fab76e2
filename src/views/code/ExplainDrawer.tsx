// The code workspace's side drawer: the four-layer explanation of a symbol or range, the
// explanation of a selected fragment, and the book's citations of the open file.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FourLayerPanel, SelectionExplainPanel } from "../../components";
import type { SelectionDetail } from "../../lib/selection";
import type { FileKnowledge } from "../../types";
import type { useFourLayer } from "./useFourLayer";
import type { LineSpan } from "./workspaceRules";
import styles from "./code.module.css";

export type DrawerTab = "symbol" | "selection" | "refs";

interface ExplainDrawerProps {
  tab: DrawerTab;
  onTab: (tab: DrawerTab) => void;
  onClose: () => void;
  explanations: ReturnType<typeof useFourLayer>;
  highlight: LineSpan | null;
  pinned: SelectionDetail | null;
  facts: FileKnowledge["facts"];
  onReExplain: () => void;
  onReExplainSelection: () => void;
  onHighlightLine: (line: number) => void;
  onLocate: (range: LineSpan) => void;
  onOpenChapter: (chapterId: string) => void;
  width: number;
}

export function ExplainDrawer(props: ExplainDrawerProps) {
  const { t } = useTranslation();
  const { tab, facts } = props;
  const showRefs = facts.length > 0;
  const current = tab === "refs" && !showRefs ? "symbol" : tab;
  const tabButton = (id: DrawerTab, label: string) => (
    <button type="button" role="tab" aria-selected={current === id} className={current === id ? styles.tabActive : styles.tab} onClick={() => props.onTab(id)} data-testid={`code-drawer-tab-${id}`}>
      {label}
    </button>
  );
  return (
    <aside className={styles.drawer} data-testid="code-drawer" data-width={props.width}>
      <div className={styles.drawerTabs} role="tablist">
        {tabButton("symbol", `⚡ ${t("codeWorkspace.symbolTab")}`)}
        {tabButton("selection", `📝 ${t("codeWorkspace.selectionTab")}`)}
        {showRefs && tabButton("refs", `📖 ${t("codeWorkspace.referenceTab")}`)}
        <button type="button" className={styles.drawerClose} onClick={props.onClose} title={t("codeWorkspace.closeSidebar")}>
          ✕
        </button>
      </div>
      <div className={styles.drawerBody}>
        {current === "symbol" && <FourLayerView {...props} />}
        {current === "selection" && <SelectionView {...props} />}
        {current === "refs" && <BookReferences facts={facts} onLocate={props.onLocate} onOpenChapter={props.onOpenChapter} />}
      </div>
    </aside>
  );
}

function FourLayerView({ explanations, onReExplain, onHighlightLine }: ExplainDrawerProps) {
  const { result, loading, error, fromCache } = explanations;
  // The record's own snippet range resolves the line numbers: the highlight moves to one line
  // when a line is clicked, and must not renumber the list.
  return (
    <FourLayerPanel
      result={result}
      loading={loading}
      error={error ?? undefined}
      fromCache={fromCache}
      onRegenerate={onReExplain}
      onSelectLine={onHighlightLine}
    />
  );
}

function SelectionView({ explanations, pinned, onReExplainSelection }: ExplainDrawerProps) {
  const { t } = useTranslation();
  const { selection, selectionLoading, selectionError } = explanations;
  if (!selectionLoading && !selection && !selectionError && !pinned) {
    return <div className={styles.drawerNote}>{t("codeWorkspace.selectionHint")}</div>;
  }
  return (
    <SelectionExplainPanel
      compact
      quote={selection?.quote ?? pinned?.text ?? ""}
      selectionRange={pinned ? { startLine: pinned.startLine, endLine: pinned.endLine } : undefined}
      professional={selection?.professional}
      plainExplanation={selection?.plainExplanation}
      metaphor={selection?.metaphor}
      loading={selectionLoading}
      error={selectionError ?? undefined}
      onRegenerate={onReExplainSelection}
    />
  );
}

function BookReferences({ facts, onLocate, onOpenChapter }: { facts: FileKnowledge["facts"]; onLocate: (range: LineSpan) => void; onOpenChapter: (chapterId: string) => void }) {
  const { t } = useTranslation();
  const [folded, setFolded] = useState(false);
  if (facts.length === 0) return null;
  return (
    <div className={styles.refs} data-testid="book-references">
      <button type="button" className={styles.refsHeader} onClick={() => setFolded((value) => !value)} title={folded ? t("codeWorkspace.expandBookRefs") : t("codeWorkspace.collapseBookRefs")}>
        {folded ? "▸" : "▾"} 📖 {t("codeWorkspace.referenceTab")} <span className={styles.muted} data-testid="book-references-count">{t("codeWorkspace.referenceCount", { count: facts.length })}</span>
      </button>
      {!folded &&
        facts.map((fact) => (
          <div key={fact.id} className={styles.refItem} data-testid="book-reference">
            <button type="button" className={styles.linkButton} onClick={() => onOpenChapter(fact.chapterId)} title={t("codeWorkspace.jumpToBookChapter")}>
              {fact.chapterTitle || fact.chapterId}
            </button>
            <span className={styles.muted}>
              L{fact.startLine}-{fact.endLine}
            </span>
            {fact.contextSnippet && <p className={styles.refSnippet} data-testid="book-reference-text">{fact.contextSnippet}</p>}
            <button type="button" className={styles.toolButton} onClick={() => onLocate({ startLine: fact.startLine, endLine: fact.endLine })}>
              {t("codeWorkspace.locateRange", { start: fact.startLine, end: fact.endLine })}
            </button>
          </div>
        ))}
    </div>
  );
}
