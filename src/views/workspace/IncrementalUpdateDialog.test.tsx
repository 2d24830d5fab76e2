import { afterAll, afterEach, describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { IncrementalUpdateDialog } from "./IncrementalUpdateDialog";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { IncrementalChangeReport } from "../../types";

withInterfaceLanguage("zh-CN");
afterEach(cleanup);

function report(ids: string[], titles: string[]): IncrementalChangeReport {
  return {
    bookId: "b",
    oldSourceHash: "old",
    newSourceHash: "new",
    changedFiles: ids.length ? ["src/a.ts"] : [],
    affectedChapterIds: ids,
    affectedChapterTitles: titles,
    totalChapters: 5,
    canIncremental: true,
    sourceChanged: ids.length > 0,
    recommendation: "建议增量更新",
  };
}

function Harness({ value, calls }: { value: IncrementalChangeReport; calls: string[] }) {
  const [chosen, setChosen] = useState(value.affectedChapterIds);
  return (
    <IncrementalUpdateDialog
      report={value}
      chosenIds={chosen}
      onChosenIdsChange={setChosen}
      onClose={() => calls.push("close")}
      onRunIncremental={() => calls.push(`incremental:${chosen.join(",")}`)}
      onRunFull={() => calls.push("full")}
    />
  );
}

describe("IncrementalUpdateDialog", () => {
  it("lists every affected chapter ticked, names a missing title by its id, and runs only what stays ticked", () => {
    const calls: string[] = [];
    render(<Harness value={report(["c1", "c2", "c3"], ["One", "Two"])} calls={calls} />);
    const boxes = screen.getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.map((box) => box.checked)).toEqual([true, true, true]);
    expect(screen.getByLabelText("c3")).toBe(boxes[2]);
    expect(screen.getByTestId("incremental-ratio").textContent).toContain("3");

    fireEvent.click(boxes[1]!);
    fireEvent.click(screen.getByTestId("incremental-run"));
    expect(calls).toEqual(["incremental:c1,c3"]);

    fireEvent.click(boxes[0]!);
    fireEvent.click(boxes[2]!);
    expect((screen.getByTestId("incremental-run") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("incremental-full"));
    expect(calls).toEqual(["incremental:c1,c3", "full"]);
  });

  it("shows the no-impact line and only the confirm button when no chapter is affected", () => {
    const calls: string[] = [];
    render(<Harness value={report([], [])} calls={calls} />);
    expect(screen.queryAllByRole("checkbox")).toHaveLength(0);
    expect(screen.queryByTestId("incremental-run")).toBeNull();
    expect(screen.queryByTestId("incremental-full")).toBeNull();
    const buttons = screen.getAllByRole("button").filter((button) => button.textContent !== "✕");
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0]!);
    expect(calls).toEqual(["close"]);
  });
});

// Reports as the back end writes them, for ten chapters.
const TEN = Array.from({ length: 10 }, (_, index) => `ch-${index + 1}`);
function backendReport(kind: "full" | "incremental" | "unmatched" | "unchanged"): IncrementalChangeReport {
  const ids = kind === "full" ? TEN : kind === "incremental" ? ["ch-2", "ch-7"] : [];
  const recommendation = {
    full: "检测到变更波及 10/10 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。",
    incremental: "检测到 1 个文件发生变动，级联影响 2/10 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。",
    unmatched: "检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。",
    unchanged: "当前源码与书籍版本完全一致，无需更新。",
  }[kind];
  return {
    bookId: "b",
    oldSourceHash: "a".repeat(64),
    newSourceHash: (kind === "unchanged" ? "a" : "b").repeat(64),
    changedFiles: ids.length ? ["src/server.c"] : [],
    affectedChapterIds: ids,
    affectedChapterTitles: ids.map((id) => `第 ${id.slice(3)} 章 · Read \`dictSdsKeyCompare\` ${id}`),
    totalChapters: 10,
    canIncremental: true,
    sourceChanged: kind !== "unchanged",
    recommendation,
  };
}

const shownDialog = (kind: Parameters<typeof backendReport>[0]) => {
  render(<Harness value={backendReport(kind)} calls={[]} />);
  return {
    strategy: screen.getByTestId("incremental-strategy").textContent,
    recommendation: screen.getByTestId("incremental-recommendation").textContent,
    firstChapter: screen.queryAllByRole("checkbox")[0]?.closest("label")?.textContent ?? null,
  };
};

describe("the recommended strategy follows the report", () => {
  it.each([
    ["full", "全量重新生成", "💡 检测到变更波及 10/10 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。", "第 1 章 · Read dictSdsKeyCompare ch-1"],
    ["incremental", "增量局部重构", "💡 检测到 1 个文件发生变动，级联影响 2/10 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。", "第 2 章 · Read dictSdsKeyCompare ch-2"],
    ["unmatched", "确认变更范围", "💡 检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。", null],
    ["unchanged", "无需更新", "💡 当前源码与书籍版本完全一致，无需更新。", null],
  ] as const)("in Chinese: %s", (kind, strategy, recommendation, firstChapter) => {
    expect(shownDialog(kind)).toEqual({ strategy, recommendation, firstChapter });
  });
});

describe("in English, the back end's fixed lines come from the catalogue", () => {
  withInterfaceLanguage("en-US");
  afterAll(() => i18next.changeLanguage("zh-CN"));

  it.each([
    ["full", "Regenerate the whole book", "💡 The changes affect 10/10 chapters (≥50%). Regenerating the whole book is recommended to keep its overall narrative and design analysis consistent; an incremental update of chosen chapters is still possible.", "Chapter 1 · Read dictSdsKeyCompare ch-1"],
    ["incremental", "Update the affected chapters", "💡 1 file changed, affecting 2/10 chapters. An incremental update is recommended: only the affected chapters are rewritten and the book is reassembled.", "Chapter 2 · Read dictSdsKeyCompare ch-2"],
    ["unmatched", "Confirm the changes", "💡 The source changed, but no configured key file was hit directly. Run an incremental check to confirm.", null],
    ["unchanged", "No update needed", "💡 The source matches this version of the book exactly; no update is needed.", null],
  ] as const)("%s", (kind, strategy, recommendation, firstChapter) => {
    expect(shownDialog(kind)).toEqual({ strategy, recommendation, firstChapter });
    expect(document.body.textContent).not.toMatch(/[\u4e00-\u9fff]/);
  });

  it("a recommendation the back end did not write in its fixed words is shown as it came", () => {
    render(<Harness value={{ ...backendReport("incremental"), recommendation: "建议增量更新" }} calls={[]} />);
    expect(screen.getByTestId("incremental-recommendation").textContent).toBe("💡 建议增量更新");
    expect(screen.getByTestId("incremental-strategy").textContent).toBe("Update the affected chapters");
  });
});
