// Mermaid's SVG as it enters the page: error pictures recognised, everything sanitised, sizes
// fixed for the zoomable view.

import DOMPurify from "dompurify";

export function isMermaidErrorSvg(svg: string): boolean {
  return /syntax error in text/i.test(svg) || svg.includes('class="error-icon"') || svg.includes('aria-roledescription="error"') || /id="dmermaid-[^"]*-error"/.test(svg);
}

/**
 * Mermaid's output is rebuilt from model-written text; it passes DOMPurify (SVG, SVG filters and
 * the HTML inside label foreignObjects) so no script, handler or javascript: link reaches the page.
 */
export function sanitizeMermaidSvg(svg: string): string {
  return DOMPurify.sanitize(svg, {
    USE_PROFILES: { svg: true, svgFilters: true, html: true },
    ADD_TAGS: ["foreignObject"],
    FORBID_TAGS: ["script", "iframe", "object", "embed", "form", "input", "button", "textarea", "a"],
    HTML_INTEGRATION_POINTS: { foreignobject: true },
  });
}

interface FittedSvg {
  width: number;
  height: number;
  svg: string;
}

const positive = (value: number) => Number.isFinite(value) && value > 0;

/** The natural size of an SVG, and the SVG pinned to that size (for the zoomable canvas). */
export function fitSvgSize(svg: string): FittedSvg {
  const open = /<svg\b[^>]*>/i.exec(svg);
  const tag = open?.[0] ?? "";
  let width = 800;
  let height = 500;
  const viewBox = /\sviewBox\s*=\s*["']\s*([-+\d.eE]+)[\s,]+([-+\d.eE]+)[\s,]+([-+\d.eE]+)[\s,]+([-+\d.eE]+)\s*["']/i.exec(tag);
  const widthAttr = /\swidth\s*=\s*["']\s*([\d.]+)(?:px)?\s*["']/i.exec(tag);
  const heightAttr = /\sheight\s*=\s*["']\s*([\d.]+)(?:px)?\s*["']/i.exec(tag);
  const maxWidth = /max-width\s*:\s*([\d.]+)px/i.exec(tag);
  if (viewBox && positive(Number(viewBox[3])) && positive(Number(viewBox[4]))) {
    width = Number(viewBox[3]);
    height = Number(viewBox[4]);
  } else if (widthAttr && heightAttr && positive(Number(widthAttr[1])) && positive(Number(heightAttr[1]))) {
    width = Number(widthAttr[1]);
    height = Number(heightAttr[1]);
  } else if (maxWidth && positive(Number(maxWidth[1]))) {
    width = Number(maxWidth[1]);
    height = width * 0.65;
  }
  if (!open) return { width, height, svg };
  const stripped = tag.replace(/\s(?:width|height|style)\s*=\s*(?:"[^"]*"|'[^']*')/gi, "");
  const sized = stripped.replace(
    /^<svg\b/i,
    `<svg width="${width}" height="${height}" style="width:${width}px !important;height:${height}px !important;max-width:none !important;display:block"`,
  );
  return { width, height, svg: svg.replace(tag, sized) };
}

const round2 = (value: number) => Math.round(value * 100) / 100;
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

interface LightboxScales {
  fit: number;
  clearLarge: number;
  initial: number;
}

/** The whole-diagram scale and the "clear, large" reading scale for an area and a diagram size. */
export function lightboxScales(areaWidth: number, areaHeight: number, svgWidth: number, svgHeight: number): LightboxScales {
  const usableWidth = Math.max(200, areaWidth - 48);
  const usableHeight = Math.max(200, areaHeight - 48);
  const fit = Math.min((usableWidth * 0.88) / svgWidth, (usableHeight * 0.88) / svgHeight);
  const ratio = svgWidth / svgHeight;
  let clearLarge: number;
  if (ratio >= 1.8) clearLarge = clamp((usableHeight * 0.65) / svgHeight, 1.8, 3);
  else if (ratio <= 0.55) clearLarge = clamp((usableWidth * 0.65) / svgWidth, 1.8, 3);
  else if (fit < 1) clearLarge = Math.max(fit * 1.5, 0.9);
  else clearLarge = clamp(fit, 1.6, 2.8);
  return { fit: round2(Math.max(0.2, fit)), clearLarge: round2(clearLarge), initial: round2(clearLarge) };
}

export const MIN_SCALE = 0.2;
export const MAX_SCALE = 5;

/** A wheel step: the new scale, and the pan that keeps the point under the pointer in place. */
export function wheelZoom(scale: number, pan: { x: number; y: number }, pointer: { x: number; y: number }, deltaY: number) {
  const factor = deltaY < 0 ? 1.15 : 0.87;
  const next = clamp(round2(scale * factor), MIN_SCALE, MAX_SCALE);
  if (next === scale) return { scale, pan };
  const ratio = next / scale;
  return { scale: next, pan: { x: pointer.x - (pointer.x - pan.x) * ratio, y: pointer.y - (pointer.y - pan.y) * ratio } };
}
