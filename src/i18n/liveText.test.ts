import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "./index";
import { joinLiveTexts, liveText, showText, type LiveText } from "./liveText";

beforeAll(async () => {
  await initInterfaceLanguage();
});
afterEach(async () => {
  await i18next.changeLanguage("zh-CN");
});

const scanDone = joinLiveTexts("3 files skipped.", liveText("app.scanDoneWithMap", { defaultValue: "", mapNote: liveText("app.heuristicMapReady", "") }));

describe("showText", () => {
  it.each<[string, LiveText | null | undefined, string, string]>([
    ["a plain text as it came", "backend said no", "backend said no", "backend said no"],
    ["nothing as the empty text", null, "", ""],
    ["a catalogue entry with its values", liveText("settingsPage.saveSuccess", { name: "DeepSeek" }), "已成功保存并启用「DeepSeek」模型配置！", 'Saved and now using the "DeepSeek" model settings!'],
    ["a nested entry translated along with its holder", scanDone, "3 files skipped. 扫描完成，项目地图已更新。 已根据扫描结果生成启发式地图。", "3 files skipped. Scan complete; the project map was updated. A heuristic map was built from the scan."],
  ])("shows %s in the language in force", async (_what, text, chinese, english) => {
    await i18next.changeLanguage("zh-CN");
    expect(showText(i18next.t, text)).toBe(chinese);
    await i18next.changeLanguage("en-US");
    expect(showText(i18next.t, text)).toBe(english);
  });

  it("joins only the parts that are there", () => {
    expect(joinLiveTexts(null, undefined, "")).toBeNull();
    expect(joinLiveTexts(null, "only")).toBe("only");
    expect(showText(i18next.t, joinLiveTexts("a", null, "b"))).toBe("a b");
  });
});
