// What the map view fills in before showing a map: texts the model or a heuristic builder left out,
// the bands of module cards, and whether the map's language fits the interface.

import type { KeyFunctionEntry, ProjectMap, ProjectMapLayer, ProjectMapModule } from "../../types";

export const UNLAYERED_BAND_ID = "__unlayered";

export interface MapBand {
  id: string;
  name: string;
  description: string;
  modules: ProjectMapModule[];
}

/** The first sentence (or line) of a text, cut to `max` characters with an ellipsis. */
export function firstSentence(text: string, max: number): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const end = trimmed.search(/[。！？\n]/);
  let sentence = end <= 0 ? trimmed : trimmed[end] === "\n" ? trimmed.slice(0, end) : trimmed.slice(0, end + 1);
  sentence = sentence.trim();
  return sentence.length > max ? `${sentence.slice(0, max - 1)}…` : sentence;
}

const PROJECT_GOAL = "项目目标";

function problemFromSummary(summary: string): string {
  const first = summary.indexOf(PROJECT_GOAL);
  if (first >= 0) {
    const start = first + PROJECT_GOAL.length;
    const second = summary.indexOf(PROJECT_GOAL, start);
    const between = second >= 0 ? summary.slice(start, second) : summary.slice(start);
    return between.replace(/[*：:]/g, "").trim();
  }
  return firstSentence(summary, 100);
}

interface StepDefaultTexts {
  whyFirst: (position: number, title: string) => string;
  afterReading: (title: string) => string;
}

const CHINESE_STEP_TEXTS: StepDefaultTexts = {
  whyFirst: (position, title) => `第 ${position} 步：建立理解${title}的基础`,
  afterReading: (title) => `理解 ${title} 在整体架构中的位置与职责`,
};

/** Fills only absent texts; empty texts stay empty. The stored map is never changed. */
export function normalizeMapForDisplay(map: ProjectMap, stepTexts: StepDefaultTexts = CHINESE_STEP_TEXTS): ProjectMap {
  const summary = map.overview.summary ?? "";
  return {
    ...map,
    overview: {
      ...map.overview,
      oneLiner: map.overview.oneLiner ?? firstSentence(summary, 48),
      problemSolved: map.overview.problemSolved ?? problemFromSummary(summary),
    },
    modules: map.modules.map((module) => ({
      ...module,
      whyExists: module.whyExists ?? module.coreFocus ?? module.summary,
      keyTakeaway: module.keyTakeaway ?? firstSentence(module.summary ?? "", 56),
    })),
    learningPath: map.learningPath.map((step, index) => {
      const title = step.title ?? "";
      return {
        ...step,
        whyFirst: step.whyFirst ?? step.reason ?? stepTexts.whyFirst(index + 1, title),
        afterReading: step.afterReading ?? stepTexts.afterReading(title),
      };
    }),
  };
}

function byOrder(modules: ProjectMapModule[]): ProjectMapModule[] {
  return modules
    .map((module, index) => ({ module, index }))
    .sort((a, b) => a.module.order - b.module.order || a.index - b.index)
    .map((entry) => entry.module);
}

export function groupModulesIntoBands(
  layers: readonly ProjectMapLayer[],
  modules: readonly ProjectMapModule[],
  unlayered: { name: string; description: string } = { name: "其他模块", description: "未归入分层" },
): MapBand[] {
  const bands: MapBand[] = [];
  const placed = new Set<string>();
  for (const layer of layers) {
    const members = layer.moduleIds
      .map((id) => modules.find((module) => module.id === id))
      .filter((module): module is ProjectMapModule => module !== undefined);
    if (members.length === 0) continue;
    for (const module of members) placed.add(module.id);
    bands.push({ id: layer.id, name: layer.name, description: layer.description, modules: byOrder(members) });
  }
  const rest = modules.filter((module) => !placed.has(module.id));
  if (rest.length > 0) bands.push({ id: UNLAYERED_BAND_ID, ...unlayered, modules: byOrder(rest) });
  return bands;
}

function isChineseInterface(language: string): boolean {
  return language === "zh-CN" || language === "zh-TW";
}

/** Whether the map's texts are in another language than the interface (which is normalised). */
export function isMapLanguageMismatched(map: ProjectMap, interfaceLanguage: string): boolean {
  const first = map.modules[0];
  const sample = [map.overview.summary ?? "", map.overview.oneLiner ?? "", first?.title ?? "", first?.summary ?? ""].join(" ");
  // A Japanese map is full of the same ideographs as a Chinese one: its own language tag settles it.
  if (!isChineseInterface(interfaceLanguage)) return map.language !== interfaceLanguage && /[\u4e00-\u9fa5]/.test(sample);
  return typeof map.language === "string" && !map.language.startsWith("zh");
}

/** Key functions worth listing: a span of line 1 alone says nothing was located. */
export function listedKeyFunctions(functions: readonly KeyFunctionEntry[]): KeyFunctionEntry[] {
  return functions.filter((entry) => !(entry.startLine <= 1 && entry.endLine <= 1));
}

/** Modules the given one depends on, and modules that depend on it. */
export function moduleRelations(modules: readonly ProjectMapModule[], id: string): { upstream: Set<string>; downstream: Set<string> } {
  const selected = modules.find((module) => module.id === id);
  const upstream = new Set(selected?.dependsOn ?? []);
  const downstream = new Set(modules.filter((module) => module.dependsOn.includes(id)).map((module) => module.id));
  return { upstream, downstream };
}

// The back end names the layers of a map built from a scan after their top folders, in Chinese
// (`layer-src` "源码核心层", description "聚合 2 个书籍模块，主要覆盖 src 目录下的关键源码。").
const FOLDER_LAYER_NAMES: Record<string, string> = { src: "源码核心层", lib: "库与公共组件层", include: "头文件与接口层", inc: "头文件与接口层", test: "测试与验证层", tests: "测试与验证层", doc: "文档层", docs: "文档层", root: "项目根目录" };
const FOLDER_LAYER_KEYS: Record<string, string> = { src: "src", lib: "lib", include: "include", inc: "include", test: "test", tests: "test", doc: "docs", docs: "docs", root: "root" };
const FOLDER_LAYER_DESCRIPTION = /^聚合 (\d+) 个书籍模块，主要覆盖 (.+) 目录下的关键源码。$/;

interface FolderLayer {
  /** The catalogue key of the layer's name (`projectMap.folderLayer.*`). */
  nameKey: string;
  folder: string;
  moduleCount: number;
}

/** A layer the back end built from a top folder, recognised by its id and its exact wording; else null. */
export function folderLayer(layer: Pick<ProjectMapLayer, "id" | "name" | "description">): FolderLayer | null {
  if (!layer.id.startsWith("layer-")) return null;
  const folder = layer.id.slice("layer-".length);
  const described = FOLDER_LAYER_DESCRIPTION.exec(layer.description);
  if (!described || described[2] !== folder) return null;
  const known = FOLDER_LAYER_NAMES[folder];
  if (known !== undefined ? layer.name !== known : layer.name !== `${folder}/ 模块区`) return null;
  return { nameKey: `projectMap.folderLayer.${FOLDER_LAYER_KEYS[folder] ?? "other"}`, folder, moduleCount: Number(described[1]) };
}
