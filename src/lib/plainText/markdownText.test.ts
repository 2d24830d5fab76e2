import { describe, expect, it } from "vitest";
import { hiddenMarkdownLines, markdownLineText, markdownText, withoutCitationMarkers } from "./index";

describe("markdownLineText", () => {
  it.each([
    ["emphasis", "调度器 **只做一件事**，也叫 *队首* 或 __head__", "调度器 只做一件事，也叫 队首 或 head"],
    ["inline code and strike", "`schedule()` 取出 ~~全部~~ 队首", "schedule() 取出 全部 队首"],
    ["a heading", "## 2.1 调度入口", "2.1 调度入口"],
    ["a list item and a quote", "- 第一步\n> 注意", "第一步\n注意"],
    ["a link and an image", "见 [调度器](https://x.test/a_(b)) 与 ![图](a.png)", "见 调度器 与 图"],
    ["HTML tags", "<details><summary>展开推断</summary>依据</details>", "展开推断依据"],
    ["a table row", "| 名称 | 作用 |", "名称 · 作用"],
    ["snake_case and a product stay", "queue_len * 2 的 a*b", "queue_len * 2 的 a*b"],
    ["inline code keeps every character", "`dict *masters; /* Dictionary */` 与 `timedelta | int | None`", "dict *masters; /* Dictionary */ 与 timedelta | int | None"],
    ["inline code keeps underscores and tags", "**Data and ownership.** `__init__` 返回 `Vec<T>`，``a`b``", "Data and ownership. __init__ 返回 Vec<T>，a`b"],
    ["citation markers are left alone", "取出队首。[FACT:src/sched.ts:2-4] [INFERENCE]", "取出队首。[FACT:src/sched.ts:2-4] [INFERENCE]"],
  ])("%s", (_name, input, expected) => {
    expect(markdownLineText(input)).toBe(expected);
  });
});

describe("hiddenMarkdownLines", () => {
  it("hides a diagram's source with its fences and a code block's fences, not its code", () => {
    const text = ["开头", "```mermaid", "flowchart TD", "  A --> B", "```", "中间", "```c", "int x;", "```", "结尾"].join("\n");
    expect([...hiddenMarkdownLines(text)].sort((a, b) => a - b)).toEqual([2, 3, 4, 5, 7, 9]);
  });

  it("keeps hiding to the end when a diagram is never closed", () => {
    expect([...hiddenMarkdownLines("a\n```mermaid\nflowchart TD\nA-->B")]).toEqual([2, 3, 4]);
  });
});

describe("markdownText", () => {
  it("turns a chapter's opening into the text a reader sees", () => {
    const chapter = ["# 调度入口", "", "调度器从 **队首** 取任务。", "", "```mermaid", "flowchart TD", "  A[开始] --> B", "```", "", "", "<summary>依据</summary>", "- `drain` 排空队列"].join("\n");
    expect(markdownText(chapter)).toBe("调度入口\n\n调度器从 队首 取任务。\n\n依据\ndrain 排空队列");
  });

  it("keeps a code block's lines as they are written", () => {
    const chapter = ["主循环：", "```c", "dict *masters; /* Dictionary */", "| a | b |", "# define X", "```", "**完**"].join("\n");
    expect(markdownText(chapter)).toBe("主循环：\ndict *masters; /* Dictionary */\n| a | b |\n# define X\n完");
  });
});

describe("withoutCitationMarkers", () => {
  it.each([
    ["markers of any case, and inferences", "取出队首。[FACT:src/sched.ts:2-4] 然后 [fact:a.rs:1]  [INFERENCE] 排空", "取出队首。 然后 排空"],
    ["a marker a cut left open at the end", "先读配置 [FACT:src/a.ts:1-2] 再启动 [FACT:src/ser", "先读配置 再启动"],
    ["brackets that are no marker stay", "数组 a[i] 与 [链接] 不变", "数组 a[i] 与 [链接] 不变"],
  ])("%s", (_name, input, expected) => {
    expect(withoutCitationMarkers(input)).toBe(expected);
  });
});
