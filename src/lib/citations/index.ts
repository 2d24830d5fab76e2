// Citations ("[FACT:path:start-end]") for every view that shows or checks book text.
//
//   parseFactSpec("src/a.ts#L3-L9")      → { path: "src/a.ts", startLine: 3, endLine: 9 }
//   resolveFactLink(href, linkText)       → FactMarker | null   (fact:// targets, bare source paths, "📎 …" labels)
//   factLabel(spec) / factOpenUrl(spec)   → "📎 src/a.ts:3-9" / "fact://open/src%2Fa.ts/3/9"
//   isConfinedCitationPath(path)          → the ONE rule for what may be read: relative, no "..", no "~", no drive
//   loadFactSnippet(root, spec, language) → cached read_source_snippet_command (once per tree, file and range)
//   prepareChapterMarkdown(md, language)  → display Markdown (lifted code citations, localised inference labels, links)
//   highlightSearchTerm(md, query)        → "**" around matches, never inside code or fact links
//   collectChapterCitations(md)           → distinct citations, for counts and spot checks
//   validateFacts(root, md, language)     → the back end's valid and invalid citations (outside paths refused first)
//
// Every parser refuses paths outside the confinement rule, so such citations stay plain text.

export * from "./factMarkers";
export * from "./prepareMarkdown";
export * from "./snippetCache";
export * from "./chapterCitations";
export * from "./validateFacts";
export * from "./invalidCitationText";
