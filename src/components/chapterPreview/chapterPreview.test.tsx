import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { initInterfaceLanguage } from "../../i18n";
import { clearFactSnippetCache } from "../../lib/citations";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { ChapterCredibility } from "./ChapterCredibility";
import { ChapterPreview } from "./ChapterPreview";
import { checkCitation, credibilityScore, OUTSIDE_FILE_REASON, pickForSpotCheck, UNREADABLE_PATH_REASON } from "./spotCheck";

const LIB = "pub fn greet(name: &str) -> String {\n    format!(\"hi {name}\")\n}\n\npub fn blank() {}\n";

beforeAll(async () => {
  await initInterfaceLanguage();
});

describeWithRealBackend("credibility check against read_source_snippet_command", () => {
  let backend: RealBackend;
  let tree: string;
  beforeEach(async () => {
    clearFactSnippetCache();
    backend = await installRealBackend();
    tree = await backend.makeSourceTree("kit", { "src/lib.rs": LIB, "src/empty.rs": "\n\n\n" });
  });
  afterEach(async () => {
    await backend.cleanup();
  });

  it.each([
    ["lines inside the file", { path: "src/lib.rs", startLine: 1, endLine: 3 }, "verified", undefined],
    ["end past the last line", { path: "src/lib.rs", startLine: 4, endLine: 40 }, "failed", OUTSIDE_FILE_REASON],
    ["start past the last line", { path: "src/lib.rs", startLine: 90, endLine: 95 }, "failed", undefined],
    ["blank lines", { path: "src/empty.rs", startLine: 1, endLine: 2 }, "failed", "行号范围内代码为空或文件未命中"],
    ["a missing file", { path: "src/nope.rs", startLine: 1, endLine: 1 }, "failed", undefined],
    ["a path outside the tree", { path: "../outside.rs", startLine: 1, endLine: 1 }, "failed", UNREADABLE_PATH_REASON],
  ])("%s", async (_, spec, status, reason) => {
    const check = await checkCitation(tree, { ...spec, raw: "" }, "zh-CN");
    expect(check.status).toBe(status);
    if (reason) expect(check.reason).toBe(reason);
    if (status === "failed") expect(check.reason?.trim()).not.toBe("");
    if (status === "verified") expect(check.lineCount).toBe(3);
  });

  it("never asks the back end for a path outside the tree", async () => {
    await checkCitation(tree, { path: "/etc/passwd", startLine: 1, endLine: 1, raw: "" }, "zh-CN");
    expect(backend.calls).toEqual([]);
  });

  it("scores two verified out of three as 67 and lists every citation", async () => {
    const content = "A [FACT:src/lib.rs:1-3] B [FACT:src/lib.rs:5] C [FACT:src/lib.rs:4-40] [INFERENCE]";
    const { container } = render(<ChapterCredibility content={content} sourcePath={tree} />);
    expect(container.querySelector(".chapter-credibility-bar")?.textContent).toMatch(/3.*3.*1/);
    fireEvent.click(container.querySelector(".credibility-check-button")!);
    await waitFor(() => expect(container.querySelector(".credibility-score")).not.toBeNull(), { timeout: 20000 });
    expect(container.querySelector(".credibility-score")?.textContent).toContain("67%");
    expect(container.querySelector(".credibility-score")?.className).toContain("score-warn");
    expect(container.querySelectorAll(".audit-result-item.status-verified")).toHaveLength(2);
    expect(container.querySelectorAll(".audit-result-item.status-failed")).toHaveLength(1);
  }, 30000);

  it("shows the cited lines in the preview's source pane", async () => {
    render(
      <ChapterPreview
        sourcePath={tree}
        chapter={{ chapterId: "c1", order: 2, title: "Greeting", content: "Greets [FACT:src/lib.rs:1-2] [fact:src/lib.rs:3]", factValidation: { valid: [], invalid: [{ marker: { path: "x.rs", startLine: 9, endLine: 9, raw: "[FACT:x.rs:9]" }, reason: "missing" }] } }}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "📎 src/lib.rs:1-2" }));
    await waitFor(() => expect(document.querySelector(".chapter-preview-snippet")?.textContent).toBe('1: pub fn greet(name: &str) -> String {\n2:     format!("hi {name}")'), { timeout: 20000 });
    expect(document.querySelector(".chapter-preview-pending code")?.textContent).toBe("[FACT:x.rs:9]");
  }, 30000);
});

it("says the check could not run when the book has no source tree", () => {
  const { container } = render(<ChapterCredibility content="[FACT:src/a.ts:1-2]" sourcePath="" />);
  fireEvent.click(container.querySelector(".credibility-check-button")!);
  expect(container.querySelector(".credibility-not-run")).not.toBeNull();
  expect(container.querySelector(".credibility-score")).toBeNull();
});

it("counts no citations for a conceptual chapter and picks at most five at random", () => {
  const { container } = render(<ChapterCredibility content="no citations [fact:a.ts:1]" sourcePath="/x" />);
  expect(container.querySelector(".credibility-check-button")).toBeNull();
  expect(container.querySelector(".credibility-conceptual")).not.toBeNull();
  const picked = pickForSpotCheck([1, 2, 3, 4, 5, 6, 7], 5, () => 0.5);
  expect(picked).toHaveLength(5);
  expect(new Set(picked).size).toBe(5);
  expect(credibilityScore([])).toBeNull();
});

// Code blocks of a C server and a Python web framework, each character as the chapter file has it.
const CODE_BLOCKS = [
  ["c", "dict *masters; /* Dictionary of masters */\nstatic int _hz = 10; /* `server.hz` */\nif (a < b && c > d) x |= y;"],
  ["python", "def delay(value: timedelta | int | None = None) -> str:\n    return f\"<{value!r}>\" if value else '__init__'"],
  ["text", "a * b * c | d _e_ `f` <g>"],
] as const;

it("renders the chapter as the reader does: code blocks keep every character, citations are buttons", () => {
  const content = [
    "## 入口",
    "`greet` 负责 **问候**。[FACT:src/lib.rs:1-3]",
    ...CODE_BLOCKS.flatMap(([language, code]) => ["", "```" + language, code, "```", ""]),
    "<details><summary>推断依据</summary>",
    "",
    "[INFERENCE] 调用方很少。",
    "",
    "</details>",
  ].join("\n");
  const { container } = render(<ChapterPreview sourcePath="/nowhere" chapter={{ chapterId: "c1", order: 1, title: "入口", content, factValidation: { valid: [], invalid: [] } }} />);
  const text = container.querySelector(".chapter-preview-text")!;
  expect([...text.querySelectorAll("pre code")].map((code) => code.textContent)).toEqual(CODE_BLOCKS.map(([, code]) => code));
  expect(text.querySelector("h2")?.textContent).toBe("入口");
  expect(text.querySelector("strong")?.textContent).toBe("问候");
  expect(text.textContent).not.toMatch(/\*\*|##|<\/?summary>/);
  expect(text.querySelectorAll("button.fact-link")).toHaveLength(1);
  expect(text.querySelectorAll(".inference-container")).toHaveLength(1);
});

it.each([
  ["while the citations are checked", { state: "checking" } as const, ".fact-check-pending"],
  ["when they could not be checked", { state: "failed", detail: "boom" } as const, ".fact-check-failed"],
])("shows no valid count %s", (_, factCheck, shown) => {
  const { container } = render(
    <ChapterPreview sourcePath="/x" chapter={{ chapterId: "c1", order: 1, title: "t", content: "a [FACT:src/a.ts:1]", factValidation: { valid: [], invalid: [] } }} factCheck={factCheck} />,
  );
  expect(container.querySelector(".fact-valid-count")).toBeNull();
  expect(container.querySelector(shown)).not.toBeNull();
});
