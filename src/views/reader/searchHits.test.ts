import { describe, expect, it } from "vitest";
import { readableSearchHits } from "./searchHits";

const chapter = ["# 调度入口", "调度器从 **队首** 取任务。[FACT:src/sched.ts:2-4]", "```mermaid", "flowchart TD", "  A[队首] --> B", "```", "<summary>队首的依据</summary>"].join("\n");
const hit = (lineNumber: number, snippet: string) => ({ chapterId: "ch-01", chapterOrder: 1, chapterTitle: "调度入口", lineNumber, snippet });

describe("readableSearchHits", () => {
  it("shows text for prose hits and leaves out hits inside a diagram's source", () => {
    const hits = [hit(2, "调度器从 **队首** 取任务。[FACT:src/sched.ts:2-4]"), hit(5, "A[队首] --> B"), hit(7, "<summary>队首的依据</summary>")];
    expect(readableSearchHits(hits, () => chapter).map((shown) => [shown.lineNumber, shown.snippet])).toEqual([
      [2, "调度器从 队首 取任务。"],
      [7, "队首的依据"],
    ]);
  });

  it("tells a diagram's line by its text when the reader numbers the chapter's lines differently", () => {
    expect(readableSearchHits([hit(9, "A[队首] --> B")], () => `\n\n${chapter}`)).toEqual([]);
  });

  it("drops a citation the back end's cut left open at the end of a hit", () => {
    expect(readableSearchHits([hit(2, "调度器从 **队首** 取任务。[FACT:src/sch")], () => chapter).map((shown) => shown.snippet)).toEqual(["调度器从 队首 取任务。"]);
  });

  it("keeps a hit of a chapter the reader does not hold, as text", () => {
    expect(readableSearchHits([hit(5, "**队首**")], () => undefined).map((shown) => shown.snippet)).toEqual(["队首"]);
  });
});
