import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { GenerationProgressPanel } from "./GenerationProgressPanel";

beforeAll(async () => {
  await initInterfaceLanguage();
});
afterEach(async () => {
  cleanup();
  await i18next.changeLanguage("zh-CN");
});

it("writes a run's progress message in the language in force, not the one the run reported in", async () => {
  await i18next.changeLanguage("zh-CN");
  const progress = {
    phase: "writing", completedCount: 1, totalCount: 4, currentChapterOrder: 2, currentChapterTitle: "Parser",
    messageKey: "pipeline.writingChapter", messageValues: { order: 2, title: "Parser" }, message: "正在撰写第 2 章...",
  };
  const view = render(<GenerationProgressPanel progress={progress} running onCancel={() => undefined} />);
  const line = () => view.container.querySelector("p")!.textContent;
  expect(line()).toContain("正在撰写第 2 章...");
  expect(line()).toContain("25%");

  await act(() => i18next.changeLanguage("en-US"));
  expect(line()).toContain("Writing chapter 2...");
  expect(line()).not.toMatch(/[\u4e00-\u9fff]/);
});
