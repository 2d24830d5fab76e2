import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, onTestFinished, vi } from "vitest";
import { initInterfaceLanguage } from "../../i18n";
import { ThemeProvider, useTheme, type Theme } from "../../styles/theme";
import type { LineRange } from "./types";
import { SourceViewer } from "./SourceViewer";

beforeAll(async () => {
  await initInterfaceLanguage();
  // jsdom lays nothing out and has no scrollIntoView; the viewer scrolls to a highlight on a timer.
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
});
// Each viewer goes with its test: its highlighting finishes on its own time, and a viewer still
// mounted when the file's page is torn down would render into a page that is gone.
afterEach(cleanup);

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
    // The chapter is quoted the English way, not in Chinese title brackets.
    expect(row(2).querySelector(".source-ref-pill")?.textContent).toBe("📖 Discussed in the book · “Ch”");
    // The row may shorten the label; the tooltip carries all of it and what the pill is about.
    expect(row(2).querySelector(".source-ref-pill")?.getAttribute("title")).toBe("📖 Discussed in the book · “Ch”\nCode block cited in the book (Ch)");
    expect(row(10).querySelector(".source-symbol-pill")?.getAttribute("title")?.split("\n")[0]).toBe(row(10).querySelector(".source-symbol-pill")?.textContent);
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

describe("SourceViewer scrolling", () => {
  // jsdom's Blob cannot stream, and Shiki streams its inlined regex engine out of one; Node's can.
  const jsdomBlob = globalThis.Blob;
  beforeAll(async () => {
    globalThis.Blob = (await import("node:buffer")).Blob as unknown as typeof Blob;
  });
  afterAll(() => {
    globalThis.Blob = jsdomBlob;
  });
  const pause = (ms: number) => act(() => new Promise<void>((done) => setTimeout(done, ms)));
  // The colour of the first token Shiki drew, or null while Prism's rows are shown.
  const shikiColour = (container: HTMLElement) => container.querySelector<HTMLElement>('[data-line="1"] .source-line-content span[style*="color"]')?.style.color ?? null;

  it("brings the highlight into view when the target changes and leaves the page alone when the theme changes", async () => {
    localStorage.setItem("lanternfly-theme", "dark");
    // jsdom lays nothing out: the viewer's own area scrolls 200 px of 2,000, and row n sits n × 20 px down.
    const own = (element: Element) => element.classList.contains("source-viewer-scroll");
    const sizes = { scrollHeight: 2000, clientHeight: 200, scrollTop: 0 } as const;
    for (const [key, value] of Object.entries(sizes))
      Object.defineProperty(HTMLElement.prototype, key, {
        configurable: true,
        get(this: HTMLElement) {
          return own(this) ? value : 0;
        },
        set() {},
      });
    const rect = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const top = Number(this.getAttribute("data-line") ?? 0) * 20;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) };
    });
    const scrolled = vi.fn();
    HTMLElement.prototype.scrollTo = function scrollTo(this: HTMLElement, options?: ScrollToOptions | number) {
      scrolled(this, options);
    } as HTMLElement["scrollTo"];
    const switchTo: { theme?: (theme: Theme) => void } = {};
    function Viewer({ range }: { range: LineRange }) {
      switchTo.theme = useTheme().setTheme;
      return <SourceViewer filePath="src/a.ts" language="typescript" content={content} totalLines={12} highlightRange={range} />;
    }
    const view = render(
      <ThemeProvider>
        <Viewer range={{ startLine: 5, endLine: 6 }} />
      </ThemeProvider>,
    );
    // The first row of the range that each scroll put in the middle of the 200 px area.
    const scrolledRows = () =>
      scrolled.mock.calls
        .filter(([element]) => (element as Element).isConnected && view.container.contains(element as Element))
        .map(([element, options]) => (own(element as Element) ? ((options as ScrollToOptions).top! + 90) / 20 : "page"));

    const dark = await waitFor(() => shikiColour(view.container) ?? Promise.reject(new Error("Shiki has not drawn the rows yet")), { timeout: 20_000 });
    await pause(300);
    expect(scrolledRows().length).toBeGreaterThan(0);
    expect(new Set(scrolledRows())).toEqual(new Set([5]));

    const before = scrolledRows().length;
    act(() => switchTo.theme!("light"));
    await waitFor(() => expect(shikiColour(view.container)).not.toBe(dark), { timeout: 20_000 });
    act(() => switchTo.theme!("dark"));
    await waitFor(() => expect(shikiColour(view.container)).toBe(dark), { timeout: 20_000 });
    await pause(300);
    expect(scrolledRows().length).toBe(before);

    view.rerender(
      <ThemeProvider>
        <Viewer range={{ startLine: 10, endLine: 11 }} />
      </ThemeProvider>,
    );
    await pause(300);
    expect(scrolledRows().slice(before)).toContain(10);
    expect(scrolledRows().slice(before).every((line) => line === 10)).toBe(true);
    rect.mockRestore();
    for (const key of Object.keys(sizes)) delete (HTMLElement.prototype as unknown as Record<string, unknown>)[key];
    delete (HTMLElement.prototype as Partial<HTMLElement>).scrollTo;
    localStorage.clear();
  }, 60_000);
});

// A 10,000-line C file with a block comment from line 4995 to 5004 holding an apostrophe: the
// viewer's block of rows from line 5001 starts inside it.
const COMMENTED_C = Array.from({ length: 10_000 }, (_, index) => {
  const n = index + 1;
  if (n === 3) return "/* The server's entry. */";
  if (n === 4995) return "/* The event loop.";
  if (n > 4995 && n < 5004) return n === 5002 ? " * it doesn't block: the loop's timers fire from here." : ` * note ${n}`;
  if (n === 5004) return " */";
  if (n === 5006) return "return ready;";
  return `static int ready_${n} = ${n};`;
}).join("\n");

describe("SourceViewer on a large file with Shiki", () => {
  // Shiki streams its regex engine out of a Blob, which jsdom's cannot; Node's can.
  const jsdomBlob = globalThis.Blob;
  beforeAll(async () => {
    globalThis.Blob = (await import("node:buffer")).Blob as unknown as typeof Blob;
  });
  afterAll(() => {
    globalThis.Blob = jsdomBlob;
  });

  it("colours the comment around a window's first line as a comment once Shiki has the whole file", async () => {
    // Only the first screen and the cited block are built, as in a window that lays out.
    vi.stubGlobal("IntersectionObserver", class {
      observe() {}
      disconnect() {}
    });
    onTestFinished(() => {
      vi.unstubAllGlobals();
    });
    const { container } = render(<SourceViewer filePath="src/server.c" content={COMMENTED_C} totalLines={10_000} highlightRange={{ startLine: 5001, endLine: 5006 }} />);
    await waitFor(() => expect(container.querySelector(".source-viewer")?.getAttribute("data-engine")).toBe("shiki"), { timeout: 60_000 });
    const colours = (n: number) => [...container.querySelectorAll<HTMLElement>(`[data-line="${n}"] .source-line-content span[style*="color"]`)].filter((span) => span.textContent?.trim()).map((span) => span.style.color);
    const [comment] = colours(3);
    expect(comment).toBeTruthy();
    for (const n of [5001, 5002, 5003, 5004]) expect(new Set(colours(n)), `line ${n}`).toEqual(new Set([comment]));
    expect(colours(5005)).toContain(colours(1)[0]);
    expect(colours(5005)).not.toContain(comment);
    expect(colours(5006)).not.toContain(comment);
  }, 90_000);
});

describe("SourceViewer on a large file", () => {
  const big = Array.from({ length: 7280 }, (_, index) => `int line_${index + 1} = ${index + 1};`).join("\n");
  // An engine that lays out: blocks are reported as far from the screen until they are scrolled to.
  class FarObserver {
    observe() {}
    disconnect() {}
  }

  it("builds the first screen and the cited block only, and keeps the far blocks as boxes of their rows' height", () => {
    vi.stubGlobal("IntersectionObserver", FarObserver);
    try {
      const { container } = render(<SourceViewer filePath="src/big.c" content={big} totalLines={7280} highlightRange={{ startLine: 5001, endLine: 5014 }} />);
      const built = [...container.querySelectorAll("[data-line]")].map((row) => Number(row.getAttribute("data-line")));
      expect(built.length).toBe(400);
      expect(built.slice(0, 200)).toEqual(Array.from({ length: 200 }, (_, index) => index + 1));
      expect(built.slice(200)).toEqual(Array.from({ length: 200 }, (_, index) => 5001 + index));
      expect(container.querySelector('[data-line="5014"]')?.classList.contains("highlighted")).toBe(true);
      const pending = [...container.querySelectorAll<HTMLElement>(".source-block-pending")];
      expect(pending.length).toBe(35);
      expect(pending[0]!.style.height).toBe("calc(200 * var(--source-row-height))");
      expect(pending.at(-1)!.style.height).toBe("calc(80 * var(--source-row-height))");
    } finally {
      vi.unstubAllGlobals();
    }
  }, 30_000);

  it("colours a far block that starts inside a block comment from the comment's state", () => {
    vi.stubGlobal("IntersectionObserver", FarObserver);
    try {
      const { container } = render(<SourceViewer filePath="src/server.c" content={COMMENTED_C} totalLines={10_000} highlightRange={{ startLine: 5001, endLine: 5006 }} />);
      const row = (n: number) => container.querySelector(`[data-line="${n}"] .source-line-content`)!;
      // The block opens on line 5001, six lines into the comment; the apostrophe opens nothing.
      for (const n of [5001, 5002, 5003, 5004]) {
        const comment = row(n).querySelector(".token.comment");
        expect(comment?.textContent, `line ${n}`).toBe(row(n).textContent);
      }
      expect(row(5002).textContent).toBe(" * it doesn't block: the loop's timers fire from here.");
      for (const n of [5005, 5006]) {
        expect(row(n).querySelector(".token.keyword"), `line ${n}`).not.toBeNull();
        expect(row(n).querySelector(".token.comment, .token.string, .token.char"), `line ${n}`).toBeNull();
      }
      expect(row(5006).querySelector(".token.keyword")?.textContent).toBe("return");
    } finally {
      vi.unstubAllGlobals();
    }
  }, 30_000);

  it("puts a line's pills after its code, so they neither hide nor shift the text", () => {
    const { container } = render(
      <SourceViewer
        filePath="src/a.c"
        content={"int a;\nint main(void) {\n  return 0;\n}\n"}
        totalLines={4}
        symbols={[{ name: "main", kind: "function", startLine: 2, endLine: 4 }]}
        onExplainSymbol={vi.fn()}
        bookReferencedRanges={[{ startLine: 2, endLine: 3 }]}
        bookFacts={[{ startLine: 2, endLine: 3, chapterTitle: "Ch" }]}
      />,
    );
    const parts = (element: Element) => [...element.children].map((child) => child.className);
    const line = container.querySelector('[data-line="2"]')!;
    expect(parts(line)).toEqual(["source-line-number", "source-line-content", "source-line-pills"]);
    expect(parts(line.querySelector(".source-line-pills")!)).toEqual(["source-ref-pill", "source-symbol-pill"]);
  });
});
