import { afterEach, describe, expect, it, vi } from "vitest";
import { scrollRowToMiddle } from "./scrollWithin";

// jsdom lays nothing out: the boxes and sizes a browser would measure are given by hand.
function box(element: HTMLElement, top: number, sizes: { scrollHeight?: number; clientHeight?: number; offsetHeight?: number; scrollTop?: number }) {
  element.getBoundingClientRect = () => ({ top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) });
  for (const [key, value] of Object.entries(sizes)) Object.defineProperty(element, key, { configurable: true, value });
  element.scrollTo = vi.fn() as unknown as HTMLElement["scrollTo"];
  return element;
}

afterEach(() => vi.restoreAllMocks());

describe("scrollRowToMiddle", () => {
  it.each([
    // row 20 px tall at 900 px below the scroller's top, scroller 300 px tall, already scrolled by 100
    ["a row further down is centred", 900, 100, 100 + 900 - 140],
    ["a row near the top never scrolls above the start", 10, 0, 0],
    ["a row near the end stops at the last screen", 1990, 1500, 1700],
  ])("%s", (_name, rowTop, scrollTop, expected) => {
    const outer = box(document.createElement("div"), 0, { scrollHeight: 5000, clientHeight: 800 });
    const scroller = box(document.createElement("div"), 50, { scrollHeight: 2000, clientHeight: 300, scrollTop });
    const row = box(document.createElement("div"), 50 + rowTop, { offsetHeight: 20 });
    outer.append(scroller);
    scroller.append(row);

    expect(scrollRowToMiddle(scroller, row)).toBe(true);
    expect(scroller.scrollTo).toHaveBeenCalledWith({ top: expected, behavior: "smooth" });
    expect(outer.scrollTo).not.toHaveBeenCalled();
  });

  it("answers false and scrolls nothing when the scroller has nothing to scroll", () => {
    const scroller = box(document.createElement("div"), 0, { scrollHeight: 300, clientHeight: 300 });
    const row = box(document.createElement("div"), 120, { offsetHeight: 20 });
    scroller.append(row);
    expect(scrollRowToMiddle(scroller, row)).toBe(false);
    expect(scroller.scrollTo).not.toHaveBeenCalled();
  });
});
