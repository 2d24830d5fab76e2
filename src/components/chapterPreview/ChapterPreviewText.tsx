import { Fragment } from "react";
import { useTranslation } from "react-i18next";
import { factLabel, parseFactSpec, type FactMarker } from "../../lib/citations";
import { markdownText } from "../../lib/plainText";

/** Chapter text as a reader sees it (Markdown marks, tags and diagram source left out), with citations as buttons and inference badges. */
export function ChapterPreviewText({ content, onFactClick }: { content: string; onFactClick: (marker: FactMarker) => void }) {
  const { t } = useTranslation();
  const pieces = markdownText(content).split(/(\[FACT:[^\]]*\]|\[INFERENCE\])/g);
  return (
    <div className="chapter-preview-text">
      {pieces.map((piece, index) => {
        if (piece === "[INFERENCE]")
          return (
            <span key={index} className="inference-mark">
              {t("chapterPreview.inferenceBadge", "[推断]")}
            </span>
          );
        if (piece.startsWith("[FACT:")) {
          const spec = parseFactSpec(piece.slice("[FACT:".length, -1));
          if (spec)
            return (
              <button key={index} type="button" className="fact-link" onClick={() => onFactClick({ ...spec, raw: piece })}>
                {factLabel(spec)}
              </button>
            );
        }
        return piece === "" ? <Fragment key={index} /> : <span key={index} className="markdown-text">{piece}</span>;
      })}
    </div>
  );
}
