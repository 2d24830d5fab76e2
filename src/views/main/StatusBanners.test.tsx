import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { joinLiveTexts, liveText } from "../../i18n/liveText";
import { StatusBanners } from "./StatusBanners";

beforeAll(async () => {
  await initInterfaceLanguage();
});
afterEach(async () => {
  cleanup();
  await i18next.changeLanguage("zh-CN");
});

// A scan warning followed by the scan's notice, as the main window raises it.
const scanDone = joinLiveTexts("3 files skipped.", liveText("app.scanDoneWithMap", { defaultValue: "", mapNote: liveText("app.heuristicMapReady", "") }));

describe("StatusBanners", () => {
  it("re-reads a notice raised in one language after the interface language changes", async () => {
    await i18next.changeLanguage("zh-CN");
    const view = render(<StatusBanners notice={scanDone} error={liveText("app.apiKeyRequired", "")} />);
    expect(view.getByRole("status").textContent).toBe("3 files skipped. 扫描完成，项目地图已更新。 已根据扫描结果生成启发式地图。");
    const chineseError = view.getByRole("alert").textContent;
    expect(chineseError).toMatch(/API Key/);

    await act(() => i18next.changeLanguage("en-US"));
    expect(view.getByRole("status").textContent).toBe("3 files skipped. Scan complete; the project map was updated. A heuristic map was built from the scan.");
    expect(view.getByRole("alert").textContent).toBe(i18next.t("app.apiKeyRequired"));
    expect(view.getByRole("alert").textContent).not.toBe(chineseError);

    await act(() => i18next.changeLanguage("ja-JP"));
    expect(view.getByRole("status").textContent).toContain("スキャンが完了し、プロジェクトマップを更新しました。");
  });

  it("shows no banner for an absent or empty text", () => {
    const view = render(<StatusBanners notice={joinLiveTexts(null, "")} error={null} />);
    expect(view.queryByRole("status")).toBeNull();
    expect(view.queryByRole("alert")).toBeNull();
  });
});
