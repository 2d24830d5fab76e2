// SVG text to PNG through an image and a canvas. The SVG must not embed HTML (foreignObject): a
// canvas that drew one is tainted and refuses to encode.

const MIN_WIDTH = 640;
const MIN_HEIGHT = 360;

/** Gives the root element explicit pixel sizes from its view box, so the image has a natural size. */
export function svgWithPixelSize(svg: string): { svg: string; width?: number; height?: number } {
  const root = /<svg\b[^>]*>/i.exec(svg);
  if (!root) return { svg };
  const viewBox = /viewBox\s*=\s*"([^"]+)"/i.exec(root[0]);
  const parts = viewBox?.[1]?.trim().split(/[\s,]+/).map(Number);
  if (!parts || parts.length !== 4 || !parts.every(Number.isFinite) || parts[2]! <= 0 || parts[3]! <= 0) return { svg };
  const width = Math.ceil(parts[2]!);
  const height = Math.ceil(parts[3]!);
  const tag = root[0]
    .replace(/\s(width|height)\s*=\s*"[^"]*"/gi, "")
    .replace(/\sstyle\s*=\s*"[^"]*max-width[^"]*"/i, "")
    .replace(/^<svg\b/i, `<svg width="${width}" height="${height}"`);
  return { svg: svg.replace(root[0], tag), width, height };
}

/**
 * Where the picture goes on the canvas: at least 640 × 360, never distorted. A small diagram is
 * scaled evenly to fit and centred; a large one is drawn at its own size.
 */
export function canvasPlacement(width: number, height: number): { canvasWidth: number; canvasHeight: number; x: number; y: number; drawWidth: number; drawHeight: number } {
  const canvasWidth = Math.max(Math.round(width), MIN_WIDTH);
  const canvasHeight = Math.max(Math.round(height), MIN_HEIGHT);
  const scale = Math.min(canvasWidth / width, canvasHeight / height);
  const drawWidth = Math.round(width * scale);
  const drawHeight = Math.round(height * scale);
  return { canvasWidth, canvasHeight, x: Math.floor((canvasWidth - drawWidth) / 2), y: Math.floor((canvasHeight - drawHeight) / 2), drawWidth, drawHeight };
}

export async function svgToPngBase64(svgText: string, background: string): Promise<string> {
  const sized = svgWithPixelSize(svgText);
  const url = URL.createObjectURL(new Blob([sized.svg], { type: "image/svg+xml;charset=utf-8" }));
  try {
    const image = await new Promise<HTMLImageElement>((resolve, reject) => {
      const element = new Image();
      element.onload = () => resolve(element);
      element.onerror = () => reject(new Error("无法加载 Mermaid SVG。"));
      element.src = url;
    });
    const width = image.naturalWidth || sized.width || MIN_WIDTH;
    const height = image.naturalHeight || sized.height || MIN_HEIGHT;
    const place = canvasPlacement(width, height);
    const canvas = document.createElement("canvas");
    canvas.width = place.canvasWidth;
    canvas.height = place.canvasHeight;
    const context = canvas.getContext("2d", { alpha: false });
    if (!context) throw new Error("无法创建 Canvas 上下文。");
    context.fillStyle = background;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, place.x, place.y, place.drawWidth, place.drawHeight);
    const base64 = canvas.toDataURL("image/png").split(",")[1] ?? "";
    if (base64 === "") throw new Error("Mermaid PNG 转换失败。");
    return base64;
  } finally {
    URL.revokeObjectURL(url);
  }
}
