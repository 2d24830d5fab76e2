// Shared view pieces for every reading view. Import from "src/components" (or a sub-folder's index).
//
// Chapter text
//   <ChapterMarkdown content={prepareChapterMarkdown(section, language)} sourcePath={book.sourcePath}
//                    onFactClick={(marker, event) => …} highlightQuery={query} />
//     raw HTML is sanitised; citations become FactLinks (hover = cached snippet); ```mermaid → diagram.
//   <ExplainMarkdown content={modelText} />      model explanations; no raw HTML; same link policy.
//   <FactLink marker sourcePath onFactClick>📎 …</FactLink>, <InferenceMark />, <HighlightedCode code language theme />
//   openOutsideLink(url) / <PolicyLink href>     http(s) through the shell's opener; other targets inert.
//   <InlineText text kind="name" | "title" | "prose" query />   names and paths as written, a title's `code` as code,
//     the first match of a query marked without changing the text's spacing.
// Diagrams
//   <MermaidDiagram chart={text} variant="default" | "project-map" size="default" | "compact" />
// Source
//   <SourceViewer filePath content totalLines language symbols highlightRange bookReferencedRanges bookFacts
//                 onSelectionChange onAiExplainSelection … />   Shiki (lazy) with Prism meanwhile; upward drags report start ≤ end.
//   <FileTree files activeFile symbols onSelectFile onSelectSymbol onExplainSymbol loading />   lazy above 8,000 files.
// Model explanations
//   <FourLayerPanel result loading error fromCache onRegenerate onSelectLine />   a symbol's four layers and its lines.
//   <SelectionExplainPanel quote professional plainExplanation … compact selectionRange />   a selected fragment.
// Chapter checks
//   <ChapterCredibility content={storedMarkdown} sourcePath onNavigateToFact />   spot check of five citations.
//   <ChapterPreview sourcePath chapter={{ chapterId, order, title, content, factValidation }} />
// Hooks
//   useLatestAnswer()   → a gate whose older async answers are dropped (see src/lib/async).
//   useApiKeyStatus({ show })   → the model key status through the query cache; fetchStatus() reads it afresh.
// Citation parsing, labels and snippet loading live in src/lib/citations; highlighting in src/lib/highlight.

export { ChapterMarkdown } from "./markdown/ChapterMarkdown";
export { ExplainMarkdown } from "./markdown/ExplainMarkdown";
export { FactLink, type FactClickHandler } from "./markdown/FactLink";
export { InferenceMark } from "./markdown/InferenceMark";
export { HighlightedCode } from "./markdown/HighlightedCode";
export { PolicyLink, openOutsideLink } from "./markdown/linkPolicy";
export { MermaidDiagram } from "./mermaid/MermaidDiagram";
export { useLatestAnswer } from "./hooks/useLatestAnswer";
export { useApiKeyStatus, useModelKeyCheck } from "./hooks/useApiKeyStatus";
export { SourceViewer } from "./source/SourceViewer";
export type { BookFactRef, LineRange } from "./source/types";
export { FileTree } from "./fileTree/FileTree";
export { FourLayerPanel } from "./explanations/FourLayerPanel";
export { SelectionExplainPanel } from "./explanations/SelectionExplainPanel";
export { ChapterCredibility } from "./chapterPreview/ChapterCredibility";
export { ChapterPreview, type PreviewFactCheck } from "./chapterPreview/ChapterPreview";
export { ChapterPreviewText } from "./chapterPreview/ChapterPreviewText";
export { checkCitation, credibilityScore, type CredibilityCheck } from "./chapterPreview/spotCheck";
export { InlineText } from "./inlineText/InlineText";
