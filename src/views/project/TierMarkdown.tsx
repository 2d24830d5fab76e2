import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { ChapterMarkdown } from "../../components";
import { prepareChapterMarkdown } from "../../lib/citations";
import type { Navigate } from "./tierStyle";

/** A tier's Markdown as the reader shows book text: every citation is a link into the source pane. */
export function TierMarkdown({ content, sourcePath, onNavigate }: { content: string; sourcePath?: string; onNavigate: Navigate }) {
  const { i18n } = useTranslation();
  const prepared = useMemo(() => prepareChapterMarkdown(content, i18n.language), [content, i18n.language]);
  return <ChapterMarkdown content={prepared} sourcePath={sourcePath} onFactClick={(marker) => onNavigate(marker.path, marker.startLine, marker.endLine)} />;
}
