import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import hostile from "../fixtures/hostileChapter.md?raw";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { prepareChapterMarkdown } from "../../lib/citations";
import { ChapterMarkdown } from "./ChapterMarkdown";
import { ExplainMarkdown } from "./ExplainMarkdown";

beforeAll(async () => {
  await initInterfaceLanguage();
});

afterEach(() => {
  // Code blocks finish highlighting on their own time: none may still be mounted when the page goes.
  cleanup();
  delete (window as { __LANTERNFLY__?: unknown }).__LANTERNFLY__;
  vi.useRealTimers();
});

function renderChapter(content: string, onFactClick = vi.fn()) {
  const view = render(<ChapterMarkdown content={content} sourcePath="" onFactClick={onFactClick} />);
  return { ...view, onFactClick };
}

describe("ChapterMarkdown", () => {
  it("leaves nothing that could run from a hostile chapter", () => {
    const { container } = renderChapter(prepareChapterMarkdown(hostile, "en-US"));
    const html = container.innerHTML;
    for (const tag of ["script", "iframe", "object", "embed", "meta", "form", "style"]) expect(container.querySelectorAll(tag)).toHaveLength(0);
    const handlers = [...container.querySelectorAll("*")].flatMap((element) => [...element.attributes].filter((a) => /^on/i.test(a.name)).map((a) => a.name));
    expect(handlers).toEqual([]);
    expect(html).not.toMatch(/javascript:|vbscript:|data:text/i);
    expect(container.querySelectorAll("[style]")).toHaveLength(0);
    // The unconfined citations stay literal text; the confined one is a citation button.
    expect(container.textContent).toContain("[FACT:/etc/passwd:1-3]");
    expect(container.textContent).toContain("[FACT:src/../../secret.txt:1-2]");
    expect(screen.getAllByRole("button", { name: /📎 src\/lib\.rs:1-3/ }).length).toBeGreaterThan(0);
  });

  it("renders citations, inference badges and code citation bars, and reports clicks", () => {
    const content = prepareChapterMarkdown("Text [FACT:src/a.ts:3-9] and **[INFERENCE]**.\n\n```ts\n// [FACT:src/b.ts:2]\nconst x = 1;\n```", "ja-JP");
    const { container, onFactClick } = renderChapter(content);
    fireEvent.click(screen.getByRole("button", { name: "📎 src/a.ts:3-9" }));
    expect(onFactClick).toHaveBeenCalledWith(expect.objectContaining({ path: "src/a.ts", startLine: 3, endLine: 9 }), expect.anything());
    expect(container.querySelectorAll(".inference-container")).toHaveLength(1);
    // Prepared text lifts the code's citation in front of the block.
    expect(screen.getByRole("button", { name: "📎 src/b.ts:2" }).closest("pre")).toBeNull();
    expect(container.querySelector("pre.book-markdown-pre code")?.textContent).toBe("const x = 1;");
  });

  it("keeps its citation buttons across a parent's re-render with a new handler, and calls the newest one", () => {
    const content = prepareChapterMarkdown("Text [FACT:src/a.ts:1-2] here.\n\n```ts\n// [FACT:src/b.ts:2-4]\nconst x = 1;\n```", "en-US");
    const first = vi.fn();
    const { container, rerender } = render(<ChapterMarkdown content={content} sourcePath="" onFactClick={(marker, event) => first(marker, event)} />);
    const before = [...container.querySelectorAll("button.fact-link")];
    expect(before).toHaveLength(2);
    const second = vi.fn();
    rerender(<ChapterMarkdown content={content} sourcePath="" onFactClick={(marker, event) => second(marker, event)} />);
    const after = [...container.querySelectorAll("button.fact-link")];
    // The same nodes: a press on one and a release on it still make a click.
    expect(after).toHaveLength(2);
    after.forEach((button, index) => expect(button).toBe(before[index]));
    fireEvent.click(after[0]!);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith(expect.objectContaining({ path: "src/a.ts", startLine: 1, endLine: 2 }), expect.anything());
    // Without a handler the citations are no longer buttons.
    rerender(<ChapterMarkdown content={content} sourcePath="" />);
    expect(container.querySelectorAll("button.fact-link")).toHaveLength(0);
  });

  it("shows a citation bar for a code block whose first line cites, with or without a click handler", () => {
    const block = "```ts\n// [FACT:src/b.ts:2-4]\nconst x = 1;\n```";
    const { container } = renderChapter(block);
    expect(container.querySelector(".code-block-fact-bar .code-header-fact")?.textContent).toBe("📎 src/b.ts:2-4");
    expect(container.querySelector(".code-header-lang")?.textContent).toBe("ts");
    expect(container.querySelector("pre.book-markdown-pre code")?.textContent).toBe("const x = 1;");
    const still = render(<ChapterMarkdown content={block} sourcePath="" />);
    expect(still.container.querySelector(".code-block-fact-bar .fact-link-static")?.textContent).toBe("📎 src/b.ts:2");
  });

  it.each([
    ["https link", "[site](https://example.org/x)", "a", "https://example.org/x"],
    ["script link", "[bad](javascript:alert(1))", "span.markdown-inline-link", null],
    ["empty target", "[plain]()", "span.markdown-inline-link", null],
    ["broken paperclip", "[📎 nowhere](fact://open/x)", "span.fact-link-broken", null],
    ["bare source path", "[main](src/main.rs:12-30)", "button.fact-link", null],
    ["text file with a line", "[notes](notes.txt:4)", "span.markdown-inline-link", null],
  ])("%s", (_, markdown, selector, href) => {
    const { container } = renderChapter(markdown);
    const element = container.querySelector(`.markdown-render ${selector}`);
    expect(element).not.toBeNull();
    if (href) expect(element?.getAttribute("href")).toBe(href);
  });

  it("opens an outside link through the shell's opener, never in the window", async () => {
    const openUrl = vi.fn().mockResolvedValue(undefined);
    (window as { __LANTERNFLY__?: unknown }).__LANTERNFLY__ = { opener: { openUrl } };
    const { container } = renderChapter("[site](https://example.org/x)");
    const link = container.querySelector("a")!;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    await act(async () => {
      link.dispatchEvent(click);
    });
    expect(click.defaultPrevented).toBe(true);
    expect(openUrl).toHaveBeenCalledWith("https://example.org/x");
  });

  it.each([
    ["inline code", "Q: What does `nan` do first?", "Q: What does nan do first?", ["nan"]],
    ["two code spans", "Q: 为什么 `dictFind` 先查 `ht[0]`？", "Q: 为什么 dictFind 先查 ht[0]？", ["dictFind", "ht[0]"]],
    ["a double-backtick span around a backtick", "Q: What is `` `x` `` here?", "Q: What is `x` here?", ["`x`"]],
    ["emphasis", "Q: Why is **retry** needed?", "Q: Why is retry needed?", []],
    ["an unpaired backtick, kept as text", "Q: Is ` a quote?", "Q: Is ` a quote?", []],
  ])("a review question's summary with %s shows it as the page shows prose", (_name, question, shown, codes) => {
    const { container } = renderChapter(`## Review\n\n<details>\n<summary>${question}</summary>\n\n**Answer**: see above.\n\n</details>`);
    const summary = container.querySelector("details > summary")!;
    expect(summary.textContent).toBe(shown);
    expect([...summary.querySelectorAll("code.inline-code")].map((code) => code.textContent)).toEqual(codes);
  });

  it("marks the search term in prose but never inside code", () => {
    const { container } = renderChapter("render the `render()` call\n\n```js\nrender();\n```", vi.fn());
    expect(container.querySelector("strong")).toBeNull();
    const searched = render(<ChapterMarkdown content={"render the `render()` call\n\n```js\nrender();\n```"} sourcePath="" highlightQuery="render" />);
    expect([...searched.container.querySelectorAll("strong")].map((s) => s.textContent)).toEqual(["render"]);
    expect(searched.container.innerHTML).not.toContain("**");
  });

  it.each([
    ["en-US", "Click to locate the source on the right (Ctrl+click opens the standalone workbench): src/a.ts:3-9"],
    ["zh-CN", "点击在右侧定位源码（Ctrl+点击在独立工作台打开）：src/a.ts:3-9"],
  ])("a citation's title in %s uses that language's own punctuation", async (language, title) => {
    await act(() => i18next.changeLanguage(language));
    try {
      const { container } = renderChapter(prepareChapterMarkdown("Text [FACT:src/a.ts:3-9] here.", "en-US"));
      expect(container.querySelector("button.fact-link")?.getAttribute("title")).toBe(title);
    } finally {
      await act(() => i18next.changeLanguage("en-US"));
    }
  });

  it("opens the fallback at once without a source path and loads nothing", async () => {
    vi.useFakeTimers();
    const { container } = renderChapter(prepareChapterMarkdown("[FACT:src/a.ts:4]", "en-US"));
    fireEvent.mouseEnter(container.querySelector("button.fact-link")!);
    await act(async () => {
      vi.advanceTimersByTime(300);
    });
    expect(document.querySelector(".fact-hover-popover .fact-hover-fallback")?.textContent).toContain("src/a.ts:4-4");
  });
});

describe("ExplainMarkdown", () => {
  it("shows raw HTML as text and keeps the link policy", () => {
    const { container } = render(<ExplainMarkdown content={'  <img src=x onerror="alert(1)"> [x](javascript:1) [y](http://a.b/)  '} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("span.markdown-inline-link")?.textContent).toBe("x");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("http://a.b/");
  });

  it("renders nothing for blank text", () => {
    expect(render(<ExplainMarkdown content="   " />).container.innerHTML).toBe("");
  });
});
