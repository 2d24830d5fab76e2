// Diagrams for the export: drawn by Mermaid without HTML labels (a canvas that drew HTML through
// foreignObject is tainted and cannot be encoded) and turned into PNG on the theme's background.

import { renderMermaidPicture } from "../mermaid";
import { EXPORT_BACKGROUNDS, type DiagramRasterizer } from "./exportInput";
import { svgToPngBase64 } from "./svgToPng";

export const mermaidExportRasterizer: DiagramRasterizer = async (renderId, diagram, theme) => {
  const rendered = await renderMermaidPicture({ id: renderId, chart: diagram, theme });
  if (!rendered.ok) throw rendered.error instanceof Error ? rendered.error : new Error(String(rendered.error));
  return svgToPngBase64(rendered.svg, EXPORT_BACKGROUNDS[theme]);
};
