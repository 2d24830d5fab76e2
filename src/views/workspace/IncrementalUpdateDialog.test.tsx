import { afterEach, describe, expect, it } from "vitest";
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
