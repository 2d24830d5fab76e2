import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LoadedBook } from "../../types";
import { diagramMarker, exportTheme, prepareExportInput, renderMermaidForExport, type DiagramRasterizer } from "./exportInput";
import { canvasPlacement, svgWithPixelSize } from "./svgToPng";

// Draws every diagram except those containing "BROKEN"; the picture is the diagram's text, so a
// test can tell which diagram became which asset.
const rasterize = vi.fn<DiagramRasterizer>(async (_id, diagram) => {
  if (diagram.includes("BROKEN")) throw new Error("parse error");
  return btoa(diagram);
});

const fence = (text: string, info = "mermaid") => "```" + info + "\n" + text + "\n```";

beforeEach(() => {
  rasterize.mockClear();
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

describe("renderMermaidForExport", () => {
  it.each<[string, string, number, string[], string]>([
    ["two diagrams numbered from the first id", `a\n\n${fence("graph TD; A-->B")}\n\nb\n\n${fence("graph LR; C-->D")}`, 3, ["mermaid-3", "mermaid-4"], "a\n\n\n\n[[MERMAID:mermaid-3]]\n\n\n\nb\n\n\n\n[[MERMAID:mermaid-4]]\n\n"],
    ["a failing diagram keeps its block and uses its number", `${fence("graph TD; BROKEN")}\n${fence("graph TD; X")}`, 0, ["mermaid-1"], `${fence("graph TD; BROKEN")}\n\n\n[[MERMAID:mermaid-1]]\n\n`],
    ["an empty block stays and uses no number", `${fence("   ")}\n${fence("graph TD; X")}`, 0, ["mermaid-0"], `${fence("   ")}\n\n\n[[MERMAID:mermaid-0]]\n\n`],
    ["an upper-case info word is not a diagram", fence("graph TD; X", "Mermaid"), 0, [], fence("graph TD; X", "Mermaid")],
    ["text without blocks is unchanged", "plain text", 7, [], "plain text"],
  ])("%s", async (_name, markdown, firstId, ids, expected) => {
    const result = await renderMermaidForExport(markdown, "light", firstId, rasterize);
    expect(result.assets.map((asset) => asset.id)).toEqual(ids);
    expect(result.markdown).toBe(expected);
  });

  it("passes the trimmed diagram and a themed render id", async () => {
    await renderMermaidForExport(fence("  graph TD; A  "), "dark", 5, rasterize);
    expect(rasterize).toHaveBeenCalledWith("export-mermaid-5-dark", "graph TD; A", "dark");
  });
});

describe("prepareExportInput", () => {
  it("numbers diagrams across the whole book, in the reader's section order", async () => {
    const chapter = (order: number, content: string) => ({ id: `c${order}`, order, title: `第${order}章`, fileName: "", content });
    const book = {
      meta: { projectName: "p" } as LoadedBook["meta"],
      glossary: { terms: [] },
      chapters: [chapter(3, `三\n\n${fence("graph TD; third")}`), chapter(1, `${fence("graph TD; one")}\n\n${fence("graph TD; two")}`), chapter(2, "二")],
      fullBookContent: null,
    };
    localStorage.setItem("lanternfly-theme", "light");
    const input = await prepareExportInput(book, null, rasterize, { interfaceLanguage: "zh-CN" });
    expect(input.sections.map((section) => section.title)).toEqual(["第1章", "第2章", "第3章"]);
    expect(input.mermaidAssets.map((asset) => [asset.id, atob(asset.pngBase64)])).toEqual([
      ["mermaid-0", "graph TD; one"],
      ["mermaid-1", "graph TD; two"],
      ["mermaid-2", "graph TD; third"],
    ]);
    expect(input.sections[0]!.markdown).toContain(diagramMarker("mermaid-1"));
    expect(input.sections[2]!.markdown).toContain(diagramMarker("mermaid-2"));
    expect(rasterize.mock.calls.every((call) => call[2] === "light")).toBe(true);
  });

  it.each([["light", "light"], ["dark", "dark"], ["blue", "dark"], [null, "dark"]])("stored theme %s draws in %s", (stored, theme) => {
    if (stored !== null) localStorage.setItem("lanternfly-theme", stored);
    expect(exportTheme()).toBe(theme);
  });
});

describe("picture size", () => {
  it.each([
    ["a small wide diagram keeps its proportions", 200, 50, { canvasWidth: 640, canvasHeight: 360, drawWidth: 640, drawHeight: 160, x: 0, y: 100 }],
    ["a small tall diagram keeps its proportions", 100, 300, { canvasWidth: 640, canvasHeight: 360, drawWidth: 120, drawHeight: 360, x: 260, y: 0 }],
    ["a large diagram is drawn at its size", 1200, 900, { canvasWidth: 1200, canvasHeight: 900, drawWidth: 1200, drawHeight: 900, x: 0, y: 0 }],
  ])("%s", (_name, width, height, expected) => {
    const place = canvasPlacement(width, height);
    expect(place).toEqual(expected);
    expect(place.drawWidth / place.drawHeight).toBeCloseTo(width / height, 1);
  });

  it("gives the SVG root pixel sizes from its view box", () => {
    const svg = '<svg id="m" width="100%" style="max-width: 212px;" viewBox="0 0 211.5 80" xmlns="http://www.w3.org/2000/svg"><g/></svg>';
    expect(svgWithPixelSize(svg)).toEqual({
      svg: '<svg width="212" height="80" id="m" viewBox="0 0 211.5 80" xmlns="http://www.w3.org/2000/svg"><g/></svg>',
      width: 212,
      height: 80,
    });
    expect(svgWithPixelSize("<svg><g/></svg>")).toEqual({ svg: "<svg><g/></svg>" });
  });
});
