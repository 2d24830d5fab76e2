// The code workspace's side drawer: the four-layer explanation of a symbol or range, the
// explanation of a selected fragment, and the book's citations of the open file.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ExplainMarkdown } from "../../components";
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
  const { t } = useTranslation();
  const { result, loading, error, fromCache } = explanations;
  if (loading) return <div className={styles.drawerNote} data-testid="four-layer-loading">⏳ {t("fourLayer.loading")}</div>;
  if (error) {
    return (
      <div className={styles.drawerError} data-testid="four-layer-error">
        <p>{error}</p>
        <button type="button" className={styles.toolButton} onClick={onReExplain}>
          {t("fourLayer.retry")}
        </button>
      </div>
    );
  }
  if (!result) return <div className={styles.drawerNote}>{t("fourLayer.emptyTip")}</div>;
  const layers: [string, string][] = [
    [t("fourLayer.l1Title"), result.architectureContext],
    [t("fourLayer.l2Title"), result.responsibility],
    [t("fourLayer.l3Title"), result.codeDeepDive],
    [t("fourLayer.l4Title"), result.designRationale],
  ];
  return (
    <div className={styles.fourLayer} data-testid="four-layer-result" data-from-cache={fromCache ? "true" : "false"}>
      <div className={styles.resultHeader}>
        <strong>{result.symbolName}</strong>
        {fromCache && <span className={styles.cachedTag} data-testid="four-layer-cached">{t("fourLayer.cachedTag")}</span>}
        <button type="button" className={styles.iconButton} onClick={onReExplain} title={t("fourLayer.reExplain")} data-testid="four-layer-reexplain">
          ↻
        </button>
      </div>
      {result.summary && <p className={styles.summary}>{result.summary}</p>}
      {layers.map(([title, text]) => (
        <section key={title} className={styles.layer}>
          <h4>{title}</h4>
          <ExplainMarkdown content={text} />
        </section>
      ))}
      {result.lineByLine && result.lineByLine.length > 0 && (
        <section className={styles.layer}>
          <h4>{t("fourLayer.lineByLineHeader")}</h4>
          {result.lineByLine.map((line) => (
            <button type="button" key={line.lineNumber} className={styles.lineItem} title={t("fourLayer.clickToJumpLine")} onClick={() => onHighlightLine(line.lineNumber)}>
              <code>L{line.lineNumber}</code> <span>{line.explanation}</span>
            </button>
          ))}
        </section>
      )}
    </div>
  );
}

function SelectionView({ explanations, pinned, onReExplainSelection }: ExplainDrawerProps) {
  const { t } = useTranslation();
  const { selection, selectionLoading, selectionError } = explanations;
  if (!selectionLoading && !selection && !selectionError && !pinned) {
    return <div className={styles.drawerNote}>{t("codeWorkspace.selectionHint")}</div>;
  }
  const quote = selection?.quote ?? pinned?.text ?? "";
  return (
    <div className={styles.selectionPanel} data-testid="selection-explain">
      <div className={styles.resultHeader}>
        <span className={styles.cachedTag}>{t("aiExplain.selectionTag")}</span>
        {pinned && <span className={styles.muted}>L{pinned.startLine}-{pinned.endLine}</span>}
        <button type="button" className={styles.iconButton} onClick={onReExplainSelection} title={t("aiExplain.reExplain")}>
          ↻
        </button>
      </div>
      <pre className={styles.quote}>{quote}</pre>
      {selectionLoading && <div className={styles.drawerNote}>⏳ {t("aiExplain.generating")}</div>}
      {selectionError && <div className={styles.drawerError}>{selectionError}</div>}
      {selection && (
        <>
          <section className={styles.layer}>
            <h4>{t("aiExplain.proExplain")}</h4>
            <ExplainMarkdown content={selection.professional} />
          </section>
          <section className={styles.layer}>
            <h4>{t("aiExplain.plainExplain")}</h4>
            <ExplainMarkdown content={selection.plainExplanation} />
          </section>
          {selection.metaphor && (
            <section className={styles.layer}>
              <h4>{t("aiExplain.metaphor")}</h4>
              <ExplainMarkdown content={selection.metaphor} />
            </section>
          )}
        </>
      )}
    </div>
  );
}

function BookReferences({ facts, onLocate, onOpenChapter }: { facts: FileKnowledge["facts"]; onLocate: (range: LineSpan) => void; onOpenChapter: (chapterId: string) => void }) {
  const { t } = useTranslation();
  const [folded, setFolded] = useState(false);
  if (facts.length === 0) return null;
  return (
    <div className={styles.refs} data-testid="book-references">
      <button type="button" className={styles.refsHeader} onClick={() => setFolded((value) => !value)} title={folded ? t("codeWorkspace.expandBookRefs") : t("codeWorkspace.collapseBookRefs")}>
        {folded ? "▸" : "▾"} 📖 {t("codeWorkspace.referenceTab")} <span className={styles.muted}>{t("codeWorkspace.referenceCount", { count: facts.length })}</span>
      </button>
      {!folded &&
        facts.map((fact) => (
          <div key={fact.id} className={styles.refItem}>
            <button type="button" className={styles.linkButton} onClick={() => onOpenChapter(fact.chapterId)} title={t("codeWorkspace.jumpToBookChapter")}>
              {fact.chapterTitle || fact.chapterId}
            </button>
            <span className={styles.muted}>
              L{fact.startLine}-{fact.endLine}
            </span>
            {fact.contextSnippet && <p className={styles.refSnippet}>{fact.contextSnippet}</p>}
            <button type="button" className={styles.toolButton} onClick={() => onLocate({ startLine: fact.startLine, endLine: fact.endLine })}>
              {t("codeWorkspace.locateRange", { start: fact.startLine, end: fact.endLine })}
            </button>
          </div>
        ))}
    </div>
  );
}
