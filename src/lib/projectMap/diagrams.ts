// The four Mermaid flowcharts the map view draws, rebuilt from a map's layers, modules and learning
// path. Every id and label is made safe here, so model-written text can never break the syntax.

import { inlineCodePieces, shownText } from "../plainText";
import type {
  ProjectMap,
  ProjectMapDiagrams,
  ProjectMapLayer,
  ProjectMapLearningStep,
  ProjectMapModule,
} from "../../types";

const LABEL_LIMIT = 96;

// FNV-1a over UTF-16 units: stable across runs and windows, short enough for a node id.
function stableHash(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(36);
}

/**
 * A Mermaid node id for any text. Non-ASCII ids ("模块一", "模块二") would all collapse into the
 * same run of underscores and merge into one node, so they carry a hash of the original text.
 */
export function mermaidNodeId(text: string): string {
  let id = text.replace(/[^A-Za-z0-9_]/g, "_");
  if (/[^\u0000-\u007f]/.test(text)) id += `_${stableHash(text)}`;
  if (id === "") return "node";
  return /^[0-9]/.test(id) ? `n_${id}` : id;
}

/** A label Mermaid draws as written; a title's inline code shows as its code, without backticks. */
export function mermaidLabel(text: string): string {
  const cleaned = shownText(inlineCodePieces(text))
    .replace(/"/g, "'")
    .replace(/\[/g, "（")
    .replace(/\]/g, "）")
    .replace(/[<>#;]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  return cleaned.slice(0, LABEL_LIMIT);
}

export function fileBaseName(path: string): string {
  const normalized = path.replace(/\\/g, "/");
  const base = normalized.slice(normalized.lastIndexOf("/") + 1);
  return base === "" ? path : base;
}

function node(indent: string, id: string, label: string): string {
  return `${indent}${id}["${label}"]`;
}

function findModule(modules: readonly ProjectMapModule[], id: string): ProjectMapModule | undefined {
  return modules.find((module) => module.id === id);
}

export function architectureLayersDiagram(layers: readonly ProjectMapLayer[], modules: readonly ProjectMapModule[]): string {
  const lines = ["flowchart TB"];
  for (const layer of layers) {
    const moduleLines: string[] = [];
    for (const entry of layer.moduleIds) {
      const module = findModule(modules, entry);
      if (!module) continue;
      const firstFile = module.keyFiles[0];
      const title = firstFile !== undefined ? `${module.title} · ${fileBaseName(firstFile)}` : module.title;
      moduleLines.push(node("    ", mermaidNodeId(entry), mermaidLabel(title)));
    }
    if (moduleLines.length === 0) continue;
    lines.push(`  subgraph ${mermaidNodeId(layer.id)}["${mermaidLabel(layer.name)}"]`, ...moduleLines, "  end");
  }
  if (lines.length === 1) lines.push('  empty["暂无架构全景"]');
  return lines.join("\n");
}

export function moduleDependenciesDiagram(modules: readonly ProjectMapModule[]): string {
  const lines = ["flowchart LR"];
  if (modules.length === 0) {
    lines.push('  empty["暂无模块依赖"]');
    return lines.join("\n");
  }
  const written = new Set<string>();
  const addNode = (id: string, label: string) => {
    const nodeId = mermaidNodeId(id);
    if (written.has(nodeId)) return;
    written.add(nodeId);
    lines.push(node("  ", nodeId, mermaidLabel(label)));
  };
  for (const module of modules) {
    addNode(module.id, module.title);
    for (const dependency of module.dependsOn) addNode(dependency, findModule(modules, dependency)?.title ?? dependency);
  }
  for (const module of modules) {
    for (const dependency of module.dependsOn) lines.push(`  ${mermaidNodeId(dependency)} --> ${mermaidNodeId(module.id)}`);
  }
  return lines.join("\n");
}

export function dataFlowDiagram(modules: readonly ProjectMapModule[]): string {
  const lines = ["flowchart LR"];
  if (modules.length === 0) {
    lines.push('  empty["暂无数据流"]');
    return lines.join("\n");
  }
  const sorted = modules.map((module, index) => ({ module, index }));
  sorted.sort((a, b) => a.module.order - b.module.order || a.index - b.index);
  const ordered = sorted.map((entry) => entry.module);
  const nodeIds = new Set(ordered.map((module) => mermaidNodeId(module.id)));
  for (const module of ordered) {
    const firstFile = module.keyFiles[0];
    lines.push(node("  ", mermaidNodeId(module.id), mermaidLabel(firstFile !== undefined ? fileBaseName(firstFile) : module.title)));
  }
  let edges = 0;
  for (const module of ordered) {
    const target = mermaidNodeId(module.id);
    for (const dependency of module.dependsOn) {
      const source = mermaidNodeId(dependency);
      if (!nodeIds.has(source) || source === target) continue;
      lines.push(`  ${source} --> ${target}`);
      edges++;
    }
  }
  if (edges === 0 && ordered.length >= 2) {
    for (let i = 1; i < ordered.length; i++) {
      lines.push(`  ${mermaidNodeId(ordered[i - 1]!.id)} --> ${mermaidNodeId(ordered[i]!.id)}`);
    }
  }
  return lines.join("\n");
}

export function learningPathDiagram(steps: readonly ProjectMapLearningStep[]): string {
  const lines = [steps.length > 4 ? "flowchart TB" : "flowchart LR"];
  if (steps.length === 0) {
    lines.push('  empty["暂无学习路径"]');
    return lines.join("\n");
  }
  steps.forEach((step, index) => {
    lines.push(node("  ", mermaidNodeId(step.id), `${index + 1}. ${mermaidLabel(step.title)}`));
    if (index > 0) lines.push(`  ${mermaidNodeId(steps[index - 1]!.id)} --> ${mermaidNodeId(step.id)}`);
  });
  return lines.join("\n");
}

export function buildMapDiagrams(
  layers: readonly ProjectMapLayer[],
  modules: readonly ProjectMapModule[],
  learningPath: readonly ProjectMapLearningStep[],
): Required<ProjectMapDiagrams> {
  return {
    architectureLayers: architectureLayersDiagram(layers, modules),
    moduleDependencies: moduleDependenciesDiagram(modules),
    dataFlow: dataFlowDiagram(modules),
    learningPath: learningPathDiagram(learningPath),
  };
}

/** The map as the view shows it: stored diagram texts are replaced by freshly built ones. */
export function withRebuiltDiagrams(map: ProjectMap): ProjectMap {
  return { ...map, diagrams: buildMapDiagrams(map.layers, map.modules, map.learningPath) };
}
