import "./chapterPreview.css";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { factRangeText, formatSnippetLines, invalidCitationText, loadFactSnippet, type FactMarker } from "../../lib/citations";
import { failureText } from "../../lib/backend";
import { useLatestAnswer } from "../hooks/useLatestAnswer";
import { ChapterCredibility } from "./ChapterCredibility";
import { ChapterPreviewText } from "./ChapterPreviewText";
import { showText } from "../../i18n/liveText";

interface PreviewChapter {
  chapterId: string;
  order: number;
  title: string;
  content: string;
  factValidation: { valid: FactMarker[]; invalid: { marker: FactMarker; reason: string }[] };
}

/** Where a saved chapter's check against the source stands, until its counts are known. */
export type PreviewFactCheck = { state: "checking" } | { state: "failed"; detail: string };

type Pane = { kind: "hint" } | { kind: "loading"; marker: FactMarker } | { kind: "shown"; marker: FactMarker; text: string } | { kind: "failed"; marker: FactMarker; detail: string };

/**
 * A generated or saved chapter beside its cited source, with the validation counts and the spot
 * check. `factCheck` stands in for the counts while a saved chapter's citations are being checked,
 * or when they could not be.
 */
export function ChapterPreview({ sourcePath, chapter, factCheck }: { sourcePath: string; chapter: PreviewChapter; factCheck?: PreviewFactCheck }) {
  const { t, i18n } = useTranslation();
  const [pane, setPane] = useState<Pane>({ kind: "hint" });
  const gate = useLatestAnswer();
  const { valid, invalid } = chapter.factValidation;
  const inferenceCount = chapter.content.split("[INFERENCE]").length - 1;

  const select = (marker: FactMarker) => {
    setPane({ kind: "loading", marker });
    void gate.run(
      () => loadFactSnippet(sourcePath, marker, i18n.language),
      (snippet) => setPane({ kind: "shown", marker, text: formatSnippetLines(snippet) }),
      (error) => setPane({ kind: "failed", marker, detail: showText(t, failureText(error, i18n.language)) }),
    );
  };

  return (
    <section className="chapter-preview">
      <header className="chapter-preview-header">
        <div className="chapter-preview-eyebrow">{t("chapterPreview.eyebrow", "章节预览")}</div>
        <h2>{t("chapterPreview.chapterTitle", { defaultValue: "第 {{order}} 章 · {{title}}", order: chapter.order, title: chapter.title })}</h2>
        <div className="chapter-preview-counts">
          {factCheck?.state === "checking" ? (
            <span className="fact-check-pending">{t("chapterPreview.factChecking", "正在对照源码核验 FACT…")}</span>
          ) : factCheck?.state === "failed" ? (
            <span className="fact-check-failed" title={factCheck.detail}>
              {t("chapterPreview.factCheckFailed", "FACT 未核验：")} <span className="muted">{factCheck.detail}</span>
            </span>
          ) : (
            <span className="fact-valid-count">{t("chapterPreview.factValid", { defaultValue: "FACT {{count}} 处有效", count: valid.length })}</span>
          )}
          {!factCheck && invalid.length > 0 && <span className="fact-invalid-count">{t("chapterPreview.factInvalid", { defaultValue: " · {{count}} 处待修正", count: invalid.length })}</span>}
          {inferenceCount > 0 && <span className="inference-count">{t("chapterPreview.inference", { defaultValue: " · INFERENCE {{count}} 处", count: inferenceCount })}</span>}
        </div>
      </header>
      <div className="chapter-preview-grid">
        <div className="chapter-preview-main">
          <ChapterPreviewText content={chapter.content} sourcePath={sourcePath} onFactClick={select} />
          <ChapterCredibility content={chapter.content} sourcePath={sourcePath} onNavigateToFact={select} />
        </div>
        <aside className="chapter-preview-source">
          <h3>{t("chapterPreview.sourceCompare", "源码对照")}</h3>
          {pane.kind === "hint" ? (
            <p className="muted">{t("chapterPreview.clickFactHint", "点击左侧 [FACT:...] 标记查看对应源码。")}</p>
          ) : (
            <>
              <code className="chapter-preview-range">{factRangeText(pane.marker)}</code>
              {pane.kind === "loading" && <p className="muted">{t("chapterPreview.loading", "加载中…")}</p>}
              {pane.kind === "shown" && <pre className="chapter-preview-snippet">{pane.text}</pre>}
              {pane.kind === "failed" && <p className="error-banner">{t("chapterPreview.loadSnippetFailed", "无法加载源码片段。")} <span className="muted">{pane.detail}</span></p>}
            </>
          )}
          {invalid.length > 0 && (
            <div className="chapter-preview-pending">
              <h4>{t("chapterPreview.pendingFacts", { defaultValue: "待修正 FACT", count: invalid.length })}</h4>
              <ul>
                {invalid.map((entry, index) => (
                  <li key={`${entry.marker.raw}-${index}`}>
                    <code>{entry.marker.raw}</code> <span className="muted" data-testid="invalid-citation-reason">{showText(t, invalidCitationText(entry))}</span>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </aside>
      </div>
    </section>
  );
}
