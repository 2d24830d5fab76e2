// Shared view pieces for every reading view. Import from "src/components" (or a sub-folder's index).
//
// Chapter text
//   <ChapterMarkdown content={prepareChapterMarkdown(section, language)} sourcePath={book.sourcePath}
//                    onFactClick={(marker, event) => …} highlightQuery={query} />
//     raw HTML is sanitised; citations become FactLinks (hover = cached snippet); ```mermaid → diagram.
//   <ExplainMarkdown content={modelText} />      model explanations; no raw HTML; same link policy.
//   <FactLink marker sourcePath onFactClick>📎 …</FactLink>, <InferenceMark />, <HighlightedCode code language theme />
//   openOutsideLink(url) / <PolicyLink href>     http(s) through the shell's opener; other targets inert.
// Diagrams
//   <MermaidDiagram chart={text} variant="default" | "project-map" size="default" | "compact" />
// Hooks
//   useLatestAnswer()   → a gate whose older async answers are dropped (see src/lib/async).
// Citation parsing, labels and snippet loading live in src/lib/citations; highlighting in src/lib/highlight.

export { ChapterMarkdown, textOfChildren, type ChapterMarkdownProps } from "./markdown/ChapterMarkdown";
export { ExplainMarkdown } from "./markdown/ExplainMarkdown";
export { FactLink, type FactClickHandler, type FactLinkProps } from "./markdown/FactLink";
export { InferenceMark } from "./markdown/InferenceMark";
export { HighlightedCode, type HighlightedCodeProps } from "./markdown/HighlightedCode";
export { PolicyLink, openOutsideLink, isOutsideLink } from "./markdown/linkPolicy";
export { MermaidDiagram, type MermaidDiagramProps } from "./mermaid/MermaidDiagram";
export { useLatestAnswer } from "./hooks/useLatestAnswer";
