import { afterEach, describe, expect, it } from "vitest";
import { selectionLineSpan, selectionPin } from ".";

describe("selectionLineSpan", () => {
  it.each([
    [12, 9, 40, { startLine: 9, endLine: 12 }],
    [3, 3, 40, { startLine: 3, endLine: 3 }],
    [null, 7, 40, { startLine: 7, endLine: 7 }],
    [null, null, 40, { startLine: 1, endLine: 40 }],
    [null, null, 0, { startLine: 1, endLine: 1 }],
  ])("anchor %s, focus %s of %i lines → %j", (anchor, focus, total, expected) => expect(selectionLineSpan(anchor, focus, total)).toEqual(expected));
});

describe("selectionPin", () => {
  afterEach(() => {
    selectionPin.clear();
    document.body.replaceChildren();
  });

  const rows = (count: number) => {
    const root = document.createElement("div");
    root.innerHTML = Array.from({ length: count }, (_, i) => `<div data-line="${i + 1}"><span>${i + 1}</span><span data-line-content=""><b>let</b> v${i + 1} = ${i};</span></div>`).join("");
    document.body.appendChild(root);
    return root;
  };

  it("keeps an upward selection's lines apart and restores it after the selection is lost", () => {
    const root = rows(12);
    const content = (n: number) => root.querySelector(`[data-line="${n}"] [data-line-content]`)!;
    const selection = document.getSelection()!;
    const range = document.createRange();
    range.setStart(content(9), 0);
    range.setEnd(content(12), content(12).childNodes.length);
    selection.removeAllRanges();
    selection.addRange(range);
    expect(selectionPin.pinCurrentSelection()).toBe(true);
    selection.removeAllRanges();
    expect(selectionPin.pinnedText()).toBe("let v9 = 8;\nlet v10 = 9;\nlet v11 = 10;\nlet v12 = 11;");
    selectionPin.restore();
    expect(document.getSelection()!.rangeCount).toBe(1);
    // A collapsed selection leaves the pin alone.
    document.getSelection()!.collapse(content(1), 0);
    expect(selectionPin.pinCurrentSelection()).toBe(true);
    expect(selectionPin.hasPin()).toBe(true);
  });

  it("finds a selection's text at its lines and drops a pin whose rows are gone", () => {
    const root = rows(5);
    expect(selectionPin.pinDetail({ text: "v3 = 2", startLine: 3, endLine: 3 }, root)).toBe(true);
    expect(selectionPin.pinnedText()).toBe("v3 = 2");
    expect(selectionPin.pinDetail({ text: "not there", startLine: 2, endLine: 2 }, root)).toBe(false);
    root.remove();
    expect(selectionPin.hasPin()).toBe(false);
    expect(selectionPin.pinnedText()).toBe("");
  });
});
