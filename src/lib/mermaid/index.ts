// Mermaid for the whole application, configured once (security level "strict", output sanitised).
//
//   await renderMermaid({ id, chart, theme: "dark", variant: "default" })  → { ok, svg } | { ok: false, error }
//   normalizeMermaidSource(text)       → text with header, quoted labels, no directives or trailing ";"
//   mermaidConfig(theme, options)      → the initialisation options (export drawing uses the same)
//   fitSvgSize(svg), lightboxScales(…) → sizes for the zoomable lightbox
// The React view is `MermaidDiagram` in src/components. Mermaid itself loads on first use.

export * from "./config";
export * from "./normalize";
export * from "./svg";
export { renderMermaid, renderMermaidPicture } from "./render";
