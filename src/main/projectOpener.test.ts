import { describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n";
import { showText, type LiveText } from "../i18n/liveText";
import { deferred } from "../testing/deferred";
import { withInterfaceLanguage } from "../testing/interfaceLanguage";
import type { BookSummary, ProjectMap, ProjectScanResult } from "../types";
import { actionFailureText } from "../components/failureTexts";
import { BackendError } from "../lib/backendClient";
import { createProjectOpener, type ProjectOpenerDeps, type SampleProject } from "./projectOpener";

withInterfaceLanguage("en-US");

const scanOf = (path: string, scanWarning: string | null = null) =>
  ({ projectName: path.split("/").pop(), sourcePath: path, fileCount: 3, totalLines: 90, languages: [{ language: "Rust" }], scanWarning }) as unknown as ProjectScanResult;
const bookOf = (sourcePath: string) => ({ id: `book-${sourcePath}`, sourcePath, title: "B" }) as unknown as BookSummary;
const mapOf = (mapSource: string) => ({ mapSource }) as unknown as ProjectMap;
const SETTINGS = { depthMode: "standard", readerProfile: "experienced" } as const;

/** An opener over fakes; every step it shows is written down in order, the notices as they read. */
function setUp(overrides: Partial<ProjectOpenerDeps> = {}) {
  const steps: string[] = [];
  const events: string[] = [];
  let notice: LiveText | null = null;
  const painted = deferred<void>();
  const deps: ProjectOpenerDeps = {
    scan: async (path) => scanOf(path),
    rememberProject: (scan) => [{ path: scan.sourcePath, name: scan.projectName, kind: "local", lastOpened: "" }] as never,
    reloadBooks: async () => [],
    storedMap: async () => null,
    apiKeyConfigured: async () => true,
    generateMap: vi.fn(async () => mapOf("ai")),
    loadSample: async () => ({ scan: scanOf("/sample"), map: mapOf("ai"), book: bookOf("/sample") }),
    trackEvent: (name) => events.push(name),
    formatError: (cause) => `failed: ${(cause as Error).message}`,
    wordFailure: (cause) => actionFailureText(cause, "en-US"),
    ...overrides,
  };
  const opener = createProjectOpener(deps, {
    setScanning: (on) => steps.push(on ? "scanning" : "scanned"),
    setError: (message) => steps.push(`error ${message === null ? "null" : showText(i18next.t, message)}`),
    setNotice: (next) => {
      notice = next;
      steps.push(`notice ${showText(i18next.t, next)}`);
    },
    currentNotice: () => notice,
    setRecentProjects: (projects) => steps.push(`recent ${projects.map((entry) => entry.path).join(",")}`),
    setProjectMap: (map) => steps.push(`map ${map?.mapSource ?? "none"}`),
    showProject: (scan) => steps.push(`project ${scan.sourcePath}`),
    showSample: (sample: SampleProject) => steps.push(`sample ${sample.book.id}`),
    shown: () => painted.promise,
  });
  return { opener, steps, events, deps, painted, setNotice: (next: LiveText | null) => (notice = next) };
}

describe("opening a project", () => {
  it("shows the project first and writes its map only once the project view has painted", async () => {
    const { opener, steps, events, deps, painted } = setUp();
    const opening = opener.open("/src/widget", SETTINGS);
    await vi.waitFor(() => expect(steps).toContain("scanned"));
    expect(steps).toEqual(["scanning", "error null", "notice ", "recent /src/widget", "map none", "project /src/widget", "scanned"]);
    expect(deps.generateMap).not.toHaveBeenCalled();
    painted.resolve();
    await opening;
    expect(deps.generateMap).toHaveBeenCalledWith(scanOf("/src/widget"), SETTINGS);
    expect(steps.slice(-2)).toEqual(["map ai", "notice Scan complete; the project map was updated. The project map is ready; browse it before planning an outline."]);
    expect(events).toEqual(["project_scan_start", "project_scan_success"]);
  });

  type Case = [name: string, deps: Partial<ProjectOpenerDeps>, warning: string | null, notice: string];
  const withBooks = { reloadBooks: async () => [bookOf("/src/widget"), bookOf("/src/other")] };
  const cases: Case[] = [
    ["no key, no books", { apiKeyConfigured: async () => false }, null, "Scan complete. Configure an API key to generate the project map and books."],
    ["no key, the project has a book", { ...withBooks, apiKeyConfigured: async () => false }, null, "This project already has 1 book; the shelf is open."],
    ["no key, after the scan's warning", { apiKeyConfigured: async () => false }, "Large tree.", "Large tree. Scan complete. Configure an API key to generate the project map and books."],
    ["a key check that fails counts as no key", { apiKeyConfigured: async () => Promise.reject(new Error("keyring")) }, null, "Scan complete. Configure an API key to generate the project map and books."],
    ["a heuristic map for a project with books", { ...withBooks, generateMap: async () => mapOf("heuristic") }, null, "This project already has books and a map. A heuristic map was built from the scan."],
    ["a map after the scan's warning", {}, "Large tree.", "Large tree. Scan complete; the project map was updated. The project map is ready; browse it before planning an outline."],
    ["the map failed", { generateMap: async () => Promise.reject(new Error("model down")) }, null, "The project map has not been generated yet. model down"],
    [
      "the map's command failed",
      { generateMap: async () => Promise.reject(new BackendError("写入项目地图失败", "io", { cause: "No space left on device (os error 28)" })) },
      null,
      "The project map has not been generated yet. Reading or writing a file failed. (No space left on device (os error 28))",
    ],
  ];
  it.each(cases)("the notice after the map: %s", async (_name, overrides, warning, notice) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { opener, steps, painted } = setUp({ scan: async (path) => scanOf(path, warning), ...overrides });
    painted.resolve();
    await opener.open("/src/widget", SETTINGS);
    expect(steps.at(-1)).toBe(`notice ${notice}`);
    if (warning) expect(steps).toContain(`notice ${warning}`);
  });

  it("leads the map's notice with the notice shown when the map is done", async () => {
    const { opener, steps, painted, setNotice } = setUp({ generateMap: async () => Promise.reject(new Error("offline")) });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const opening = opener.open("/src/widget", SETTINGS);
    await vi.waitFor(() => expect(steps).toContain("scanned"));
    setNotice("Outline saved.");
    painted.resolve();
    await opening;
    expect(steps.at(-1)).toBe("notice Outline saved. The project map has not been generated yet. offline");
  });

  it.each([
    ["a page error as it came", new Error("not a folder"), "not a folder"],
    ["a missing folder by what the back end named", new BackendError("Not a directory: /nowhere", "not_found", { reason: "sourceFolderMissing", path: "/nowhere" }), "The source folder is not there: /nowhere"],
    ["a command's Chinese text by its code", new BackendError("扫描失败", "io", { cause: "Permission denied (os error 13)" }), "Reading or writing a file failed. (Permission denied (os error 13))"],
  ])("shows a failed scan as the error in the interface language, and writes no map: %s", async (_name, failure, shown) => {
    const { opener, steps, events, deps, painted } = setUp({ scan: async () => Promise.reject(failure) });
    painted.resolve();
    await opener.open("/nowhere", SETTINGS);
    expect(steps).toEqual(["scanning", "error null", "notice ", `error ${shown}`, "scanned"]);
    expect(events).toEqual(["project_scan_start", "project_scan_fail"]);
    expect(deps.generateMap).not.toHaveBeenCalled();
  });

  it("drops an opening that a newer one superseded, whatever order the scans answer in", async () => {
    const slow = deferred<ProjectScanResult>();
    const { opener, steps, deps, painted } = setUp({ scan: (path) => (path === "/first" ? slow.promise : Promise.resolve(scanOf(path))) });
    painted.resolve();
    const first = opener.open("/first", SETTINGS);
    await opener.open("/second", SETTINGS);
    slow.resolve(scanOf("/first"));
    await first;
    expect(steps.filter((step) => step.startsWith("project") || step.startsWith("recent"))).toEqual(["recent /second", "project /second"]);
    expect(deps.generateMap).toHaveBeenCalledTimes(1);
  });

  it("writes no map, and no notice, for a project closed before its view painted", async () => {
    const { opener, steps, deps, painted } = setUp();
    const opening = opener.open("/src/widget", SETTINGS);
    await vi.waitFor(() => expect(steps).toContain("scanned"));
    const shownSoFar = steps.length;
    opener.close();
    painted.resolve();
    await opening;
    expect(deps.generateMap).not.toHaveBeenCalled();
    expect(steps.length).toBe(shownSoFar);
  });

  it("drops the sample still loading when a project is opened meanwhile", async () => {
    const sample = deferred<SampleProject>();
    const { opener, steps, painted } = setUp({ loadSample: () => sample.promise });
    painted.resolve();
    const loading = opener.openSample("en-US");
    await opener.open("/src/widget", SETTINGS);
    sample.resolve({ scan: scanOf("/sample"), map: null, book: bookOf("/sample") });
    await loading;
    expect(steps.some((step) => step.startsWith("sample"))).toBe(false);
    await opener.openSample("en-US");
    expect(steps.at(-1)).toBe("sample book-/sample");
  });
});
