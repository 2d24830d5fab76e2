// Keeps a text selection visible after focus moves elsewhere (the "AI" button, a side panel): the
// pinned ranges are painted as a CSS custom highlight where the engine has one, and always as
// overlay rectangles, so the reader still sees what will be explained.

export interface SelectionDetail {
  text: string;
  /** 1-based; startLine ≤ endLine. */
  startLine: number;
  endLine: number;
}

const SELECTION_PIN_HIGHLIGHT = "lanternfly-selection-pin";
const RECT_CLASS = "lanternfly-selection-pin-rect";

let pinned: Range[] = [];
let scrollRoot: HTMLElement | null = null;
let overlayRoot: HTMLElement | null = null;
let layer: HTMLElement | null = null;
let listening = false;

type HighlightRegistry = { set(name: string, value: unknown): void; delete(name: string): void };
function highlights(): { registry: HighlightRegistry; make: (ranges: Range[]) => unknown } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const HighlightClass = (globalThis as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (!css?.highlights || !HighlightClass) return null;
  return { registry: css.highlights, make: (ranges) => new HighlightClass(...ranges) };
}

/** Lines of a selection from the rows holding its ends (smaller first); 1…total when neither is in a row. */
export function selectionLineSpan(anchorLine: number | null, focusLine: number | null, totalLines: number): { startLine: number; endLine: number } {
  const lines = [anchorLine, focusLine].filter((line): line is number => line !== null && Number.isFinite(line));
  if (lines.length === 0) return { startLine: 1, endLine: Math.max(1, totalLines) };
  return { startLine: Math.min(...lines), endLine: Math.max(...lines) };
}

// Live ranges collapse onto the parent when their rows are removed (another file shown), so a
// collapsed range counts as gone too.
function valid(): boolean {
  return pinned.length > 0 && pinned.every((range) => range.startContainer.isConnected && !range.collapsed);
}

const redraw = () => draw();

function listen(on: boolean): void {
  if (on === listening) return;
  listening = on;
  const method = on ? "addEventListener" : "removeEventListener";
  scrollRoot?.[method]("scroll", redraw, { passive: true } as AddEventListenerOptions);
  window[method]("resize", redraw, { passive: true } as AddEventListenerOptions);
}

function draw(): void {
  const registry = highlights();
  if (registry) {
    if (valid()) registry.registry.set(SELECTION_PIN_HIGHLIGHT, registry.make(pinned));
    else registry.registry.delete(SELECTION_PIN_HIGHLIGHT);
  }
  if (!layer || !overlayRoot) return;
  layer.replaceChildren();
  if (!valid()) return;
  const origin = overlayRoot.getBoundingClientRect();
  for (const range of pinned) {
    for (const rect of Array.from(range.getClientRects())) {
      if (rect.width <= 0 && rect.height <= 0) continue;
      const box = document.createElement("div");
      box.className = RECT_CLASS;
      box.style.cssText = `position:absolute;left:${rect.left - origin.left + overlayRoot.scrollLeft}px;top:${rect.top - origin.top + overlayRoot.scrollTop}px;width:${rect.width}px;height:${rect.height}px;pointer-events:none`;
      layer.appendChild(box);
    }
  }
}

function setPinned(ranges: Range[]): void {
  pinned = ranges;
  draw();
  listen(valid());
}

export const selectionPin = {
  bind(root: HTMLElement, overlay: HTMLElement, overlayLayer: HTMLElement): void {
    listen(false);
    scrollRoot = root;
    overlayRoot = overlay;
    layer = overlayLayer;
    draw();
    listen(valid());
  },
  unbind(): void {
    listen(false);
    layer?.replaceChildren();
    scrollRoot = overlayRoot = layer = null;
  },
  /** Clones the document selection's ranges; a collapsed selection keeps an existing pin. */
  pinCurrentSelection(): boolean {
    const selection = document.getSelection();
    if (!selection || selection.isCollapsed || selection.rangeCount === 0) return valid();
    const ranges: Range[] = [];
    for (let index = 0; index < selection.rangeCount; index += 1) ranges.push(selection.getRangeAt(index).cloneRange());
    setPinned(ranges);
    return true;
  },
  pinRange(range: Range): void {
    setPinned([range]);
  },
  clear(): void {
    pinned = [];
    highlights()?.registry.delete(SELECTION_PIN_HIGHLIGHT);
    layer?.replaceChildren();
    listen(false);
  },
  /** Puts the pinned ranges back as the document selection. */
  restore(): void {
    if (!valid()) return;
    const selection = document.getSelection();
    if (!selection) return;
    selection.removeAllRanges();
    for (const range of pinned) selection.addRange(range.cloneRange());
  },
  pinnedText(): string {
    return valid() ? pinned.map(rangeText).join("").trim() : "";
  },
  hasPin(): boolean {
    return valid();
  },
  /** Finds a selection's text at its lines inside rows carrying data-line and pins it. */
  pinDetail(detail: SelectionDetail, rowsRoot: HTMLElement): boolean {
    const range = findDetailRange(detail, rowsRoot);
    if (range) setPinned([range]);
    return range !== null;
  },
};

/**
 * A range's text with one line break between source rows. Range.toString() joins the rows' texts
 * without breaks (the breaks are layout, not text), which would glue the lines of a pin together.
 */
function rangeText(range: Range): string {
  const root = range.commonAncestorContainer;
  const scope = root instanceof Element ? root : root.parentElement;
  const contents = scope ? Array.from(scope.querySelectorAll("[data-line-content]")).filter((content) => range.intersectsNode(content)) : [];
  if (contents.length < 2) return range.toString();
  return contents
    .map((content) => {
      const part = range.cloneRange();
      if (!content.contains(range.startContainer)) part.setStart(content, 0);
      if (!content.contains(range.endContainer)) part.setEnd(content, content.childNodes.length);
      return part.toString();
    })
    .join("\n");
}

function contentOf(row: Element | null): HTMLElement | null {
  return (row?.querySelector("[data-line-content]") as HTMLElement | null) ?? null;
}

function textRange(root: Node, needle: string): Range | null {
  if (needle === "") return null;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  let full = "";
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push(node as Text);
    full += (node as Text).data;
  }
  const at = full.indexOf(needle);
  if (at < 0) return null;
  const locate = (offset: number, end: boolean) => {
    let seen = 0;
    for (const node of nodes) {
      if (offset < seen + node.data.length || (end && offset === seen + node.data.length)) return { node, offset: offset - seen };
      seen += node.data.length;
    }
    const last = nodes[nodes.length - 1]!;
    return { node: last, offset: last.data.length };
  };
  const start = locate(at, false);
  const finish = locate(at + needle.length, true);
  const range = document.createRange();
  range.setStart(start.node, start.offset);
  range.setEnd(finish.node, finish.offset);
  return range;
}

function findDetailRange(detail: SelectionDetail, rowsRoot: HTMLElement): Range | null {
  const row = (line: number) => rowsRoot.querySelector(`[data-line="${line}"]`);
  const startContent = contentOf(row(detail.startLine));
  const endContent = contentOf(row(detail.endLine));
  if (startContent && endContent) {
    if (detail.startLine === detail.endLine) {
      const found = textRange(startContent, detail.text.trim()) ?? textRange(startContent, detail.text);
      if (found) return found;
    } else {
      const firstLine = detail.text.split("\n")[0] ?? "";
      const head = textRange(startContent, firstLine.trim()) ?? textRange(startContent, firstLine);
      const walker = document.createTreeWalker(endContent, NodeFilter.SHOW_TEXT);
      const tail = walker.nextNode() as Text | null;
      if (head && tail) {
        head.setEnd(tail, tail.data.length);
        return head;
      }
    }
  }
  for (const content of Array.from(rowsRoot.querySelectorAll("[data-line-content]"))) {
    const found = textRange(content, detail.text.trim());
    if (found) return found;
  }
  return null;
}
