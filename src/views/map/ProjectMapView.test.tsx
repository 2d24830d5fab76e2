// The map view's headline box and the layers the back end names after top folders.

import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { buildMapDiagrams, folderLayer } from "../../lib/projectMap";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { ProjectMap } from "../../types";
import { ProjectMapView } from "./ProjectMapView";

withInterfaceLanguage("zh-CN");
afterEach(cleanup);

// Layers exactly as the back end words a map built from a scan.
const FOLDER_LAYERS = [
  { id: "layer-src", name: "源码核心层", description: "聚合 2 个书籍模块，主要覆盖 src 目录下的关键源码。", moduleIds: ["mod-a", "mod-b"] },
  { id: "layer-deps", name: "deps/ 模块区", description: "聚合 1 个书籍模块，主要覆盖 deps 目录下的关键源码。", moduleIds: ["mod-c"] },
];

function scanMap(fields: Partial<ProjectMap> = {}): ProjectMap {
  const modules = ["a", "b", "c"].map((name, index) => ({ id: `mod-${name}`, title: name, summary: "", coreFocus: "", keyFiles: [], dependsOn: [], order: index + 1 }));
  return {
    version: 1,
    builtAt: "2026-01-01T00:00:00.000Z",
    overview: { projectName: "demo", bookTitle: "demo", summary: "", oneLiner: "", techStack: ["C"] },
    layers: FOLDER_LAYERS,
    modules,
    learningPath: [],
    conceptDistribution: [],
    keyFunctions: [],
    diagrams: buildMapDiagrams(FOLDER_LAYERS, modules, []),
    ...fields,
  };
}

const show = (map: ProjectMap) => render(<ProjectMapView map={map} scan={null} loading={false} canJumpToBook={false} />);
const bandTexts = (container: HTMLElement) => [...container.querySelectorAll("[data-band-id]")].map((band) => band.querySelector("header")!.textContent);

describe("folder layers", () => {
  it.each([
    ["a known folder", FOLDER_LAYERS[0]!, { nameKey: "projectMap.folderLayer.src", folder: "src", moduleCount: 2 }],
    ["another folder", FOLDER_LAYERS[1]!, { nameKey: "projectMap.folderLayer.other", folder: "deps", moduleCount: 1 }],
    ["a model's own layer", { id: "layer-core", name: "核心层", description: "核心", moduleIds: [] }, null],
    ["a folder id with other words", { ...FOLDER_LAYERS[0]!, name: "Core" }, null],
  ])("%s", (_name, layer, expected) => {
    expect(folderLayer(layer)).toEqual(expected);
  });
});

describe("ProjectMapView", () => {
  it("names a map's folder layers in the map's language", () => {
    const { container } = show(scanMap({ language: "en-US" }));
    expect(bandTexts(container)).toEqual([
      "Core source layerGroups 2 book modules, mainly the key sources under the src folder.",
      "deps/ modulesGroups 1 book module, mainly the key sources under the deps folder.",
    ]);
  });

  it("keeps a Chinese map's folder layers as the back end wrote them", () => {
    const { container } = show(scanMap({ language: "zh-CN" }));
    expect(bandTexts(container)).toEqual(FOLDER_LAYERS.map((layer) => `${layer.name}${layer.description}`));
  });

  it("draws the headline box only around a headline", () => {
    show(scanMap());
    expect(screen.getByTestId("pm-hero").className).not.toMatch(/hero/);
    expect(screen.getByTestId("pm-hero").textContent).toContain("C");
    cleanup();
    show(scanMap({ overview: { projectName: "demo", bookTitle: "demo", summary: "", oneLiner: "一个演示引擎。", techStack: [] } }));
    expect(screen.getByTestId("pm-hero").className).toMatch(/hero/);
  });

  it("shows titles as written: inline code as code, never backticks; names keep their underscores", () => {
    const base = scanMap();
    const modules = [{ ...base.modules[0]!, title: "The `__init__` hook", keyTakeaway: "Runs `setup()` once" }, ...base.modules.slice(1)];
    const learningPath = [
      { id: "s1", kind: "module", title: "Read `dictSdsKeyCompare` in redis-cli", whyFirst: "Every lookup goes through `dictSdsKeyCompare`." },
      { id: "s2", kind: "module", title: "$ZodArrayInternals and _private_" },
    ];
    const { container } = show(scanMap({ modules, learningPath }));
    const steps = [...container.querySelectorAll("[data-step-id] button")];
    expect(steps.map((step) => step.textContent)).toEqual(["1Read dictSdsKeyCompare in redis-cli▸", "2$ZodArrayInternals and _private_▸"]);
    expect(steps[0]!.querySelector("code")?.textContent).toBe("dictSdsKeyCompare");
    fireEvent.click(steps[0]!);
    fireEvent.click(screen.getByText("The", { exact: false, selector: "[class*=nodeTitle]" }));
    expect(container.textContent).toContain("Every lookup goes through dictSdsKeyCompare.");
    expect(container.textContent).toContain("The __init__ hook");
    expect(container.textContent).toContain("Runs setup() once");
    expect(container.textContent).not.toContain("`");
  });
});
