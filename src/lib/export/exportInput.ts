// The export input the back end turns into an EPUB or print HTML: the reader's sections in their
// order, every Mermaid diagram drawn as a PNG and replaced by a marker naming that picture.

import type { BookExportInput, BookOutline, MermaidExportAsset } from "../../types";
import { THEME_KEY } from "../storage/keys";
import { readLocalText } from "../storage/safeStorage";
import { buildReaderSections, type BuildSectionsOptions, type SectionSource } from "../sections";

type ExportTheme = "light" | "dark";

/** Draws one diagram and returns its PNG as base64; throws when it cannot. */
export type DiagramRasterizer = (renderId: string, diagram: string, theme: ExportTheme) => Promise<string>;

export const EXPORT_BACKGROUNDS: Record<ExportTheme, string> = { light: "#ffffff", dark: "#161b22" };

export function exportTheme(): ExportTheme {
  return readLocalText(THEME_KEY) === "light" ? "light" : "dark";
}

export function diagramMarker(id: string): string {
  return `[[MERMAID:${id}]]`;
}

const MERMAID_BLOCK = /```mermaid[ \t]*\r?\n([\s\S]*?)```/g;

interface RenderedMarkdown {
  markdown: string;
  assets: MermaidExportAsset[];
  nextId: number;
}

/**
 * Replaces each fenced "mermaid" block, in order, by its marker between blank lines. Ids run on
 * from `firstId`; a diagram that fails keeps its block and still uses its number, so every id
 * names exactly one picture. Blank diagrams stay as they are and use no number.
 */
export async function renderMermaidForExport(
  markdown: string,
  theme: ExportTheme,
  firstId: number,
  rasterize: DiagramRasterizer,
): Promise<RenderedMarkdown> {
  const assets: MermaidExportAsset[] = [];
  let nextId = firstId;
  let out = "";
  let last = 0;
  for (const match of markdown.matchAll(MERMAID_BLOCK)) {
    const block = match[0];
    const diagram = (match[1] ?? "").trim();
    const start = match.index ?? 0;
    out += markdown.slice(last, start);
    last = start + block.length;
    if (diagram === "") {
      out += block;
      continue;
    }
    const id = `mermaid-${nextId}`;
    nextId += 1;
    try {
      const pngBase64 = await rasterize(`export-${id}-${theme}`, diagram, theme);
      assets.push({ id, pngBase64 });
      out += `\n\n${diagramMarker(id)}\n\n`;
    } catch (error) {
      console.warn("Mermaid export render failed:", error);
      out += block;
    }
  }
  out += markdown.slice(last);
  return { markdown: assets.length === 0 && out === markdown ? markdown : out, assets, nextId };
}

export async function prepareExportInput(
  book: SectionSource,
  outline: BookOutline | null | undefined,
  rasterize: DiagramRasterizer,
  options: BuildSectionsOptions & { theme?: ExportTheme },
): Promise<BookExportInput> {
  const theme = options.theme ?? exportTheme();
  const input: BookExportInput = { sections: [], mermaidAssets: [] };
  let nextId = 0;
  for (const section of buildReaderSections(book, outline, options)) {
    const rendered = await renderMermaidForExport(section.content, theme, nextId, rasterize);
    nextId = rendered.nextId;
    input.mermaidAssets.push(...rendered.assets);
    input.sections.push({ title: section.title, markdown: rendered.markdown });
  }
  return input;
}
