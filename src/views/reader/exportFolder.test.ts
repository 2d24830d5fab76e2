import { describe, expect, it } from "vitest";
import { defaultFolderFromHint, parentFolder } from "./exportFolder";
import { plausibleSpeechMs, silentCueDuration } from "./usePresentationPlayback";
import { buildPresentationCues } from "../../lib/presentation";

describe("export folder shown by the dialog", () => {
  it.each<[string | null, string | undefined]>([
    ["未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（/home/u/.local/share/Lanternfly/exports）", "/home/u/.local/share/Lanternfly/exports"],
    ["exports go to (/data/exports) unless chosen", "/data/exports"],
    ["/plain/path/exports", "/plain/path/exports"],
    ["默认数据目录", undefined],
    ["", undefined],
    [null, undefined],
  ])("%s", (hint, folder) => {
    expect(defaultFolderFromHint(hint)).toBe(folder);
  });

  it.each([
    ["/home/u/exports/book-1.epub", "/home/u/exports"],
    ["C:\\Users\\u\\book.epub", "C:/Users/u"],
    ["/book.epub", "/"],
  ])("the folder of %s is %s", (path, folder) => {
    expect(parentFolder(path)).toBe(folder);
  });
});

describe("silent presentation timeline", () => {
  it("holds each cue until the next timestamp and the last for 8 s", () => {
    const cues = buildPresentationCues("开场白足够长足够长足够长足够长足够长。\n\n段落 [FACT:a.ts:1-2]\n\n段落 [FACT:b.ts:3-4]", "T", "zh-CN");
    expect(cues.map((cue) => cue.timestamp)).toEqual(["00:00", "00:22", "00:44", "01:15"]);
    expect(cues.map((_, index) => silentCueDuration(cues, index))).toEqual([22000, 22000, 31000, 8000]);
  });
});

describe("speech that ends too soon", () => {
  it.each([
    ["a short line", "好", 1, 250],
    ["sixty characters at normal speed", "字".repeat(60), 1, 1200],
    ["the same at 1.5x", "字".repeat(60), 1.5, 800],
  ])("%s counts as spoken only after %s ms", (_name, narration, rate, ms) => {
    expect(plausibleSpeechMs(narration, rate)).toBe(ms);
  });
});
