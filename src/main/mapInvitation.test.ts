import { describe, expect, it } from "vitest";
import { joinLiveTexts, liveText } from "../i18n/liveText";
import { parseProjectMapWindowParams, projectMapWindowIdForSource, projectMapWindowUrl } from "../lib/windows";
import { offersMapWindow } from "./mapInvitation";

// The notices the main window raises after a scan, built as it builds them.
const withMap = (mapNote: ReturnType<typeof liveText>, lead: string | null = null) =>
  joinLiveTexts(lead, liveText("app.scanDoneWithMap", { defaultValue: "", mapNote }));
const invitation = liveText("app.mapReadyOpenFirst", "");
const heuristic = liveText("app.heuristicMapReady", "");

describe("the button that opens the map the notice invites to browse", () => {
  it.each([
    ["the model's map, stored for the source", withMap(invitation), { mapSource: "ai" }, true],
    ["after a scan warning", withMap(invitation, "3 files skipped"), { mapSource: "ai" }, true],
    ["a project with books", liveText("app.existingBooksWithMap", { defaultValue: "", mapNote: invitation }), { mapSource: "ai" }, true],
    ["a map from the scan alone, never stored", withMap(heuristic), { mapSource: "heuristic" }, false],
    ["the invitation still shown but the map replaced by one from the scan", withMap(invitation), { mapSource: "heuristic" }, false],
    ["no map at all", withMap(invitation), null, false],
    ["a later notice replaced the invitation", liveText("app.outlineReadyConfirm", ""), { mapSource: "ai" }, false],
    ["no notice", null, { mapSource: "ai" }, false],
    ["a plain text that happens to name the key", "app.mapReadyOpenFirst", { mapSource: "ai" }, false],
  ] as const)("%s: %s", (_case, notice, map, offered) => {
    expect(offersMapWindow(notice, map)).toBe(offered);
  });
});

describe("the map window of a project without a book", () => {
  it("is a window of its own per source tree, and its page reads the source back", () => {
    const first = projectMapWindowIdForSource("/work/项目 a");
    expect(first).not.toBe(projectMapWindowIdForSource("/work/项目 b"));
    const url = new URL(projectMapWindowUrl({ bookId: first, sourcePath: "/work/项目 a", projectName: "a" }, "http://page/"));
    expect(parseProjectMapWindowParams(url.search)).toEqual({ bookId: first, sourcePath: "/work/项目 a", projectName: "a" });
  });
});
