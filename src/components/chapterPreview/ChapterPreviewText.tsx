import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { prepareChapterMarkdown, type FactMarker } from "../../lib/citations";
import { ChapterMarkdown } from "../markdown/ChapterMarkdown";

/**
 * The chapter as the reader shows it: the same preparation and the same Markdown component, so
 * code blocks keep every character, citations are buttons and inference marks are badges.
 */
export function ChapterPreviewText({ content, sourcePath, onFactClick }: { content: string; sourcePath?: string; onFactClick: (marker: FactMarker) => void }) {
  const { i18n } = useTranslation();
  const prepared = useMemo(() => prepareChapterMarkdown(content, i18n.language), [content, i18n.language]);
  return (
    <div className="chapter-preview-text">
      <ChapterMarkdown content={prepared} sourcePath={sourcePath} onFactClick={(marker) => onFactClick(marker)} />
    </div>
  );
}
