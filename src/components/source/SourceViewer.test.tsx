import { render } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { initInterfaceLanguage } from "../../i18n";
import { SourceViewer } from "./SourceViewer";

beforeAll(async () => {
  await initInterfaceLanguage();
  // jsdom lays nothing out and has no scrollIntoView; the viewer scrolls to a highlight on a timer.
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
});

const content = Array.from({ length: 12 }, (_, index) => `let v${index + 1} = "<b>${index + 1}</b>";`).join("\n");

describe("SourceViewer rows", () => {
  it("keeps the pill of a referenced block above a highlight and shows no dots inside the highlight", () => {
    const onSelectFact = vi.fn();
    const { container } = render(
      <SourceViewer
        filePath="src/a.ts"
        content={content}
        totalLines={12}
        highlightRange={{ startLine: 5, endLine: 8 }}
        bookReferencedRanges={[{ startLine: 2, endLine: 6 }]}
        bookFacts={[{ startLine: 2, endLine: 6, chapterTitle: "Ch" }]}
        onSelectFact={onSelectFact}
        symbols={[{ name: "v10", kind: "const", startLine: 10, endLine: 10 }]}
        onExplainSymbol={vi.fn()}
      />,
    );
    const row = (n: number) => container.querySelector(`[data-line="${n}"]`)!;
    expect(row(2).querySelector(".source-ref-pill")?.textContent).toContain("《Ch》");
    (row(2).querySelector(".source-ref-pill") as HTMLButtonElement).click();
    expect(onSelectFact).toHaveBeenCalledWith(expect.objectContaining({ startLine: 2, chapterTitle: "Ch" }));
    expect([3, 4].every((n) => row(n).classList.contains("book-referenced") && row(n).querySelector(".source-ref-pill") === null)).toBe(true);
    expect([5, 6].every((n) => row(n).classList.contains("highlighted") && !row(n).classList.contains("book-referenced") && row(n).querySelector(".source-ref-dot") === null)).toBe(true);
    expect(row(10).classList.contains("has-symbol")).toBe(true);
    expect(row(10).querySelector(".source-symbol-pill")?.textContent).toContain("const");
    // Code text never becomes markup, whichever engine drew it.
    expect(container.querySelector(".source-line-content b")).toBeNull();
    expect(container.querySelector(".source-viewer-stats")?.textContent).toContain("12");
  });
});
