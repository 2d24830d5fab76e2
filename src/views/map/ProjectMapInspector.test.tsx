import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { changeInterfaceLanguage, initInterfaceLanguage } from "../../i18n";
import type { InterfaceLanguage } from "../../i18n/languages";
import type { ProjectScanResult } from "../../types";
import { ProjectMapInspector } from "./ProjectMapInspector";
import { emptyProjectMap, emptyScanResult } from "../../testing/projectMaps";

beforeAll(async () => {
  await initInterfaceLanguage();
});
afterEach(cleanup);

const map = emptyProjectMap({
  overview: { projectName: "demo", bookTitle: "demo", summary: "A demo.", oneLiner: "A demo.", techStack: ["Rust"] },
});

const scan = (fileCount: number, totalLines: number): ProjectScanResult => emptyScanResult({ fileCount, totalLines });

describe("ProjectMapInspector scale", () => {
  // Each number agrees with its own noun.
  it.each<[InterfaceLanguage, number, number, string]>([
    ["en-US", 1, 1, "1 file · 1 line"],
    ["en-US", 1, 2480, "1 file · 2,480 lines"],
    ["en-US", 12, 1, "12 files · 1 line"],
    ["de-DE", 1, 3, "1 Datei · 3 Zeilen"],
    ["fr-FR", 2, 1, "2 fichiers · 1 ligne"],
    ["ru-RU", 3, 21, "3 файла · 21 строка"],
    ["ru-RU", 21, 5, "21 файл · 5 строк"],
    ["zh-CN", 1, 1, "1 文件 · 1 行"],
  ])("%s with %d files and %d lines reads %j", async (code, files, lines, expected) => {
    await changeInterfaceLanguage(code);
    render(
      <ProjectMapInspector map={map} scan={scan(files, lines)} selectedId={null} upstream={new Set()} downstream={new Set()} canJumpToBook={false} onSelect={() => undefined} />,
    );
    expect(screen.getByText(expected).tagName).toBe("DD");
  });
});
