// The slider puzzle's numbers: stage and piece sizes, the drag clamp, the painted background's
// palette and light spots, and the outline of the piece. Kept free of the canvas so it can be tested.

export const STAGE_WIDTH = 332;
export const STAGE_HEIGHT = 160;
export const PIECE_SIZE = 40;
const KNOB_RADIUS = 7;
export const PIECE_CANVAS_WIDTH = 56;
/** Where the piece sits on its own canvas; added to the offset when the answer is sent. */
export const PIECE_INSET = 6;
const MAX_OFFSET = 286;

const PALETTES: readonly (readonly [string, string, string])[] = [
  ["#1e1b4b", "#312e81", "#065f46"],
  ["#0f172a", "#1e293b", "#334155"],
  ["#3b0764", "#701a75", "#1e1b4b"],
  ["#022c22", "#064e3b", "#0f766e"],
  ["#431407", "#7c2d12", "#9a3412"],
  ["#172554", "#1e3a8a", "#1d4ed8"],
];

export function paletteFor(theme: number): readonly [string, string, string] {
  const index = (((Math.trunc(theme) - 1) % PALETTES.length) + PALETTES.length) % PALETTES.length;
  return PALETTES[index]!;
}

interface LightSpot {
  x: number;
  y: number;
  radius: number;
}

export function lightSpots(theme: number): LightSpot[] {
  return Array.from({ length: 7 }, (_, q) => ({
    x: (q * 49 + theme * 29) % STAGE_WIDTH,
    y: (q * 37 + theme * 19) % STAGE_HEIGHT,
    radius: 24 + ((q * 8) % 36),
  }));
}

/** Grid line positions: every 32 pixels from 18, below the given extent. */
export function gridLines(extent: number): number[] {
  const lines: number[] = [];
  for (let at = 18; at < extent; at += 32) lines.push(at);
  return lines;
}

export function clampOffset(deltaX: number): number {
  if (!Number.isFinite(deltaX)) return 0;
  return Math.min(MAX_OFFSET, Math.max(0, deltaX));
}

/** The answer's horizontal position for a handle offset. */
export function userXFor(offset: number): number {
  return Math.round(clampOffset(offset)) + PIECE_INSET;
}

export interface TrajectoryPoint {
  x: number;
  y: number;
  t: number;
}

export function trajectoryPoint(offset: number, screenY: number, elapsedMs: number): TrajectoryPoint {
  return { x: Math.round(offset), y: Math.round(screenY), t: Math.max(0, Math.round(elapsedMs)) };
}

/** "1.2" for 1234 ms: the pass message's seconds, one decimal. */
export function secondsText(durationMs: number): string {
  return (Math.max(0, durationMs) / 1000).toFixed(1);
}

/** Minimal path interface shared by CanvasRenderingContext2D and Path2D. */
interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  arc(x: number, y: number, radius: number, start: number, end: number, counterclockwise?: boolean): void;
  closePath(): void;
}

/**
 * Traces the piece at (x, y): a square with a round knob on its top and right edges and a round
 * notch cut into its bottom edge.
 */
export function tracePiece(path: PathSink, x: number, y: number): void {
  const s = PIECE_SIZE;
  const r = KNOB_RADIUS;
  const half = s / 2;
  path.moveTo(x, y);
  path.lineTo(x + half - r, y);
  path.arc(x + half, y, r, Math.PI, 0, false); // knob on the top edge, bulging up
  path.lineTo(x + s, y);
  path.lineTo(x + s, y + half - r);
  path.arc(x + s, y + half, r, -Math.PI / 2, Math.PI / 2, false); // knob on the right edge
  path.lineTo(x + s, y + s);
  path.lineTo(x + half + r, y + s);
  path.arc(x + half, y + s, r, 0, Math.PI, true); // notch in the bottom edge, cut inward
  path.lineTo(x, y + s);
  path.closePath();
}
