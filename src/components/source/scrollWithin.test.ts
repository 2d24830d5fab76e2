import { afterEach, describe, expect, it, vi } from "vitest";
import { rowScroller, scrollRowsToMiddle } from "./scrollWithin";

// jsdom lays nothing out: the boxes and sizes a browser would measure are given by hand.
function box(element: HTMLElement, top: number, sizes: { scrollHeight?: number; clientHeight?: number; offsetHeight?: number; scrollTop?: number }) {
  element.getBoundingClientRect = () => ({ top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) });
  for (const [key, value] of Object.entries(sizes)) Object.defineProperty(element, key, { configurable: true, value });
  element.scrollTo = vi.fn() as unknown as HTMLElement["scrollTo"];
  return element;
}

afterEach(() => vi.restoreAllMocks());

describe("scrollRowsToMiddle", () => {
  it.each([
    // rows starting 900 px into the scroller's content, scroller 300 px tall, already scrolled by 100
    ["one row further down is centred", 900, 20, 100, 900 - 140, "smooth"],
    ["a range shorter than the scroller is centred as a whole", 900, 100, 100, 900 - 100, "smooth"],
    ["a range taller than the scroller starts at its top", 900, 400, 100, 900 - 8, "smooth"],
    ["a row near the top never scrolls above the start", 10, 20, 0, 0, "smooth"],
    ["a row near the end stops at the last screen", 1990, 20, 1500, 1700, "smooth"],
    ["a far jump is instant", 1700, 20, 0, 1560, "auto"],
  ])("%s", (_name, rowTop, rangeHeight, scrollTop, expected, behavior) => {
    const outer = box(document.createElement("div"), 0, { scrollHeight: 5000, clientHeight: 800 });
    const scroller = box(document.createElement("div"), 50, { scrollHeight: 2000, clientHeight: 300, scrollTop });
    const first = box(document.createElement("div"), 50 + rowTop - scrollTop, { offsetHeight: 20 });
    const last = box(document.createElement("div"), 50 + rowTop - scrollTop + rangeHeight - 20, { offsetHeight: 20 });
    outer.append(scroller);
    scroller.append(first, last);

    expect(scrollRowsToMiddle(scroller, first, last)).toBe(true);
    expect(scroller.scrollTo).toHaveBeenCalledWith({ top: expected, behavior });
    expect(outer.scrollTo).not.toHaveBeenCalled();
  });

  it("answers false and scrolls nothing when the scroller has nothing to scroll", () => {
    const scroller = box(document.createElement("div"), 0, { scrollHeight: 300, clientHeight: 300 });
    const row = box(document.createElement("div"), 120, { offsetHeight: 20 });
    scroller.append(row);
    expect(scrollRowsToMiddle(scroller, row)).toBe(false);
    expect(scroller.scrollTo).not.toHaveBeenCalled();
  });
});

describe("rowScroller", () => {
  it("is the viewer's own area when it scrolls", () => {
    const own = box(document.createElement("div"), 0, { scrollHeight: 900, clientHeight: 300 });
    expect(rowScroller(own)).toBe(own);
  });

  it("is the nearest scrolling ancestor when the viewer grows with its rows (a side pane)", () => {
    const page = box(document.createElement("div"), 0, { scrollHeight: 9000, clientHeight: 800 });
    page.style.overflowY = "auto";
    const pane = box(document.createElement("div"), 0, { scrollHeight: 208000, clientHeight: 600 });
    pane.style.overflowY = "auto";
    const clipped = box(document.createElement("div"), 0, { scrollHeight: 208000, clientHeight: 208000 });
    clipped.style.overflowY = "hidden";
    const own = box(document.createElement("div"), 0, { scrollHeight: 208000, clientHeight: 208000 });
    page.append(pane);
    pane.append(clipped);
    clipped.append(own);
    document.body.append(page);
    expect(rowScroller(own)).toBe(pane);
    page.remove();
  });
});
