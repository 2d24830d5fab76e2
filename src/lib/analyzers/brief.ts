// Tier 1 without the model: the brief from the scan, the project map and the project files.

import type { ProjectMap, ProjectScanResult } from "../../types";
import { isSampleTarget } from "../backend/sample/sampleIds";
import { archetypeProfile } from "./archetypes";
import { exportedSymbolsByFile, fileName, isNoiseSourceFile, withoutNoise } from "./files";
import { parseCargoToml, parsePackageJson, parseReadme } from "./projectFiles";
import type { KeyModuleDetail, ProjectBrief, ProjectMetaFiles } from "./types";

const LAYERS: { id: string; name: string; parts: string[]; endings?: string[] }[] = [
  { id: "api_export", name: "公共对外接口与接入头文件层", parts: ["/include/", "/api/", "/bindings/", "/entry/"], endings: [".h", ".hpp"] },
  { id: "domain_core", name: "核心通信算子与领域运算引擎", parts: ["/collectives/", "/algorithms/", "/core/", "/services/", "/domain/", "/pipeline/", "/engine/"] },
  { id: "transport", name: "底层硬件传输与硬件驱动层", parts: ["/transport/", "/device/", "/cuda/", "/channel/", "/net/", "/p2p/", "/nvlink/", "/ib/"] },
  { id: "presentation", name: "交互呈现与工作台视图层", parts: ["/components/", "/views/", "/ui/", "/pages/"] },
  { id: "utilities", name: "公共基础库与系统支撑原语", parts: [] },
];

export interface DirectoryLayer {
  id: string;
  name: string;
  count: number;
  percent: number;
  files: string[];
}

export function classifyDirectoryLayers(paths: readonly string[]): DirectoryLayer[] {
  const files = withoutNoise(paths);
  const buckets = new Map<string, string[]>(LAYERS.map((layer) => [layer.id, []]));
  for (const file of files) {
    const lower = `/${file.toLowerCase().replace(/\\/g, "/")}`;
    const layer = LAYERS.find((l) => l.endings?.some((e) => lower.endsWith(e)) || l.parts.some((p) => lower.includes(p)));
    buckets.get(layer?.id ?? "utilities")!.push(file);
  }
  return LAYERS.flatMap((layer) => {
    const members = buckets.get(layer.id)!;
    if (members.length === 0) return [];
    return [{ id: layer.id, name: layer.name, count: members.length, percent: Math.round((members.length / files.length) * 100), files: members.slice(0, 3) }];
  });
}

function roleOf(path: string): string {
  const lower = path.toLowerCase();
  if (lower.endsWith(".h") || lower.endsWith(".hpp")) return "对外公共接口声明与核心常量定义";
  if (lower.includes("all_reduce") || lower.includes("reduce")) return "AllReduce 规约聚合核心算子";
  if (lower.includes("p2p") || lower.includes("transport")) return "点对点跨卡零拷贝直传通道";
  if (lower.includes("topo") || lower.includes("graph")) return "硬件拓扑感知与通信环路构建";
  if (lower.includes("device") || lower.includes("kernel") || lower.includes("prims")) return "GPU 设备端汇编级规约执行内核";
  if (lower.includes("init")) return "全局初始化与通信域生命周期管理";
  if (lower.includes("tuning")) return "算法与通信协议自适应调优中枢";
  if (lower.includes("ras")) return "高可用容错与链路死锁监控";
  return "系统核心业务实现模块";
}

const SOURCE_ENDINGS = [".h", ".hpp", ".cc", ".cu", ".cpp", ".ts"];

function keyModuleDetails(scan: ProjectScanResult, map: ProjectMap | null | undefined): KeyModuleDetail[] {
  const symbols = exportedSymbolsByFile(scan, "brief");
  const keyFiles: string[] = [];
  for (const module of map?.modules ?? []) {
    for (const file of module.keyFiles ?? []) if (!isNoiseSourceFile(file) && !keyFiles.includes(file)) keyFiles.push(file);
  }
  for (const file of scan.sourceFiles ?? []) {
    if (keyFiles.length >= 6) break;
    if (!isNoiseSourceFile(file) && SOURCE_ENDINGS.some((e) => file.endsWith(e)) && !keyFiles.includes(file)) keyFiles.push(file);
  }
  return keyFiles.slice(0, 6).map((path) => {
    const name = fileName(path);
    return { name, path, role: roleOf(path), keySymbols: symbols.get(path) ?? [name.replace(/\.[^.]+$/, "")] };
  });
}

const SAMPLE_BRIEF_LINES = 8420;

function sampleBrief(scan: ProjectScanResult): ProjectBrief {
  const profile = archetypeProfile({ ...scan, sourceFiles: ["packages/reactivity/src/reactive.ts"], techStack: ["reactivity"] });
  return {
    title: "Vue 3 响应式内核 架构与功能透视概览",
    headline: profile.headline, analogy: profile.analogy, problemSolved: profile.problemSolved,
    functionalSummary: "示例项目：一个基于代理的响应式状态内核，追踪依赖并在数据变化时自动重新运行副作用。",
    structuralSummary: "reactive、effect 与 computed 三个模块组成内核，彼此通过依赖表协作。",
    coreFunctions: profile.coreFunctions, codebaseModules: [], workflowSteps: profile.workflowSteps,
    keyFeatures: profile.coreFunctions.map((f) => `${f.name}：${f.description}`), architectureLayers: [],
    techBase: "TypeScript",
    metrics: { totalFiles: scan.fileCount || 3, totalLines: scan.totalLines || SAMPLE_BRIEF_LINES, primaryLanguage: "TypeScript" },
    domainPurpose: profile.problemSolved, dataPipelineFlow: profile.dataPipelineFlow,
    targetAudience: profile.targetAudience, usageForm: profile.usageForm, boundarySafeguards: profile.boundarySafeguards,
    keyModuleDetails: keyModuleDetails(scan, null),
  };
}

export function extractProjectBrief(scan: ProjectScanResult, map?: ProjectMap | null, meta: ProjectMetaFiles = {}): ProjectBrief {
  if (isSampleTarget(scan.sourcePath)) return sampleBrief(scan);
  const profile = archetypeProfile(scan);
  const manifest = parsePackageJson(meta.packageJson) ?? parseCargoToml(meta.cargoToml);
  const readme = parseReadme(meta.readme);

  const languages = scan.languages ?? [];
  const primaryLanguage = languages[0]?.language ?? "C++";
  const share = languages[0] && scan.totalLines > 0 ? Math.round((languages[0].lineCount / scan.totalLines) * 100) : 70;
  const stack = (scan.techStack ?? []).slice(0, 4);
  const techBase = `${languages.slice(0, 3).map((l) => l.language).join(" / ")} · ${stack.length ? stack.join(" + ") : "本地工程环境"}`;

  const overview = map?.overview;
  const name = overview?.bookTitle || overview?.projectName || readme?.title || manifest?.name || scan.projectName;
  const headline = overview?.oneLiner || profile.headline;
  const problemSolved = overview?.problemSolved || profile.problemSolved;
  let functionalSummary: string;
  if (overview?.summary) functionalSummary = overview.summary;
  else if (manifest?.description)
    functionalSummary = `《${name}》：${manifest.description}。全工程由 ${scan.fileCount} 个源文件组织构建，面向该领域的痛点提供系统化的高效解决方案。`;
  else if (readme?.summary && !readme.summary.startsWith("Optimized")) functionalSummary = readme.summary;
  else if (profile.type === "GENERAL") functionalSummary = `${headline}。${profile.problemSolved}`;
  else functionalSummary = `${headline}。针对实际业务中的核心瓶颈提供端到端的高可靠处理与加速能力。`;

  const mapLayers = map?.layers ?? [];
  const architectureLayers = mapLayers.length
    ? mapLayers.map((layer, i) => `0${i + 1} ${layer.name}：${layer.description}`)
    : classifyDirectoryLayers(scan.sourceFiles ?? []).map(
        (layer, i) => `0${i + 1} ${layer.name} (${layer.files.map(fileName).join(", ")} 等 ${layer.count} 个源文件，占比 ${layer.percent}%)`,
      );

  return {
    title: `${name} 架构与功能透视概览`,
    headline,
    analogy: profile.analogy,
    problemSolved,
    functionalSummary,
    structuralSummary:
      `全工程共由 ${scan.fileCount} 个源文件组织构建，代码规模约 ${scan.totalLines.toLocaleString()} 行，主导语言为 ${primaryLanguage}（代码行数占比约 ${share}%）。` +
      "各层自上而下单向依赖，界面、业务与底层支撑彼此解耦。",
    coreFunctions: profile.coreFunctions,
    codebaseModules: (map?.modules ?? []).map((module) => ({
      id: module.id,
      name: module.title,
      description: module.coreFocus || module.summary,
      whyNeeded: module.whyExists || module.keyTakeaway || "",
      keyFiles: module.keyFiles ?? [],
    })),
    workflowSteps: profile.workflowSteps,
    keyFeatures: profile.coreFunctions.map((f) => `${f.name}：${f.description}`),
    architectureLayers,
    techBase,
    metrics: { totalFiles: scan.fileCount, totalLines: scan.totalLines, primaryLanguage },
    domainPurpose: problemSolved,
    dataPipelineFlow: profile.dataPipelineFlow,
    targetAudience: profile.targetAudience,
    usageForm: profile.usageForm,
    boundarySafeguards: profile.boundarySafeguards,
    keyModuleDetails: keyModuleDetails(scan, map),
  };
}
