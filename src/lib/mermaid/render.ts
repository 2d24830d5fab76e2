// Drawing a diagram. Mermaid is imported on the first diagram only. Its configuration is global, so
// renders run one after another: a diagram can never be drawn with another diagram's settings.

import { mermaidConfig, variantOptions, type MermaidSize, type MermaidTheme, type MermaidVariant } from "./config";
import { normalizeMermaidSource } from "./normalize";
import { isMermaidErrorSvg, sanitizeMermaidSvg } from "./svg";

type MermaidApi = (typeof import("mermaid"))["default"];

let loading: Promise<MermaidApi> | null = null;
let queue: Promise<unknown> = Promise.resolve();
let configured = "";

function loadMermaid(): Promise<MermaidApi> {
  loading ??= import("mermaid")
    .then((module) => module.default)
    .catch((error: unknown) => {
      loading = null;
      throw error;
    });
  return loading;
}

interface MermaidRenderRequest {
  id: string;
  chart: string;
  theme: MermaidTheme;
  variant?: MermaidVariant;
  size?: MermaidSize;
}

type MermaidRenderResult = { ok: true; svg: string } | { ok: false; error: unknown };

function removeLeftovers(id: string): void {
  for (const leftover of [document.getElementById(id), document.getElementById(`d${id}`)]) leftover?.remove();
}

/** The sanitised SVG of a diagram, or a failure (Mermaid refused it, or drew its error picture). */
export function renderMermaid({ id, chart, theme, variant = "default", size = "default" }: MermaidRenderRequest): Promise<MermaidRenderResult> {
  const job = queue.then(async (): Promise<MermaidRenderResult> => {
    try {
      const mermaid = await loadMermaid();
      const options = variantOptions(variant, size);
      const key = `${theme}|${options.fontSize}|${options.useMaxWidth}`;
      if (key !== configured) {
        mermaid.initialize(mermaidConfig(theme, options));
        configured = key;
      }
      const { svg } = await mermaid.render(id, normalizeMermaidSource(chart));
      if (isMermaidErrorSvg(svg)) return { ok: false, error: new Error("Mermaid drew its error picture") };
      return { ok: true, svg: sanitizeMermaidSvg(svg) };
    } catch (error) {
      return { ok: false, error };
    } finally {
      removeLeftovers(id);
    }
  });
  queue = job;
  return job;
}

/**
 * A diagram drawn for a picture file (the book export): the diagram text as written, labels as SVG
 * text rather than HTML, since an image that embeds HTML taints the canvas that draws it. Runs in
 * the same queue; the next on-screen diagram configures Mermaid again.
 */
export function renderMermaidPicture({ id, chart, theme }: { id: string; chart: string; theme: MermaidTheme }): Promise<MermaidRenderResult> {
  const job = queue.then(async (): Promise<MermaidRenderResult> => {
    try {
      const mermaid = await loadMermaid();
      const base = mermaidConfig(theme, { useMaxWidth: false });
      mermaid.initialize({ ...base, htmlLabels: false, flowchart: { ...base.flowchart, htmlLabels: false } });
      configured = "";
      const { svg } = await mermaid.render(id, chart);
      if (isMermaidErrorSvg(svg)) return { ok: false, error: new Error("Mermaid drew its error picture") };
      return { ok: true, svg: sanitizeMermaidSvg(svg) };
    } catch (error) {
      return { ok: false, error };
    } finally {
      removeLeftovers(id);
    }
  });
  queue = job;
  return job;
}
