// Tier 1 without the model: the brief from the scan, the project map and the project files.

import type { ProjectMap, ProjectScanResult } from "../../types";
import { isSampleTarget } from "../backend/sample/sampleIds";
import { archetypeProfile } from "./archetypes";
import { exportedSymbolsByFile, fileName, isNoiseSourceFile, withoutNoise } from "./files";
import { parseCargoToml, parsePackageJson, parseReadme } from "./projectFiles";
import type { KeyModuleDetail, ProjectBrief, ProjectMetaFiles } from "./types";
import { analyzerTexts, type AnalyzerTexts } from "./texts";

const LAYERS: { id: string; name: string; parts: string[]; endings?: string[] }[] = [
  { id: "api_export", name: "公共对外接口与接入头文件层", parts: ["/include/", "/api/", "/bindings/", "/entry/"], endings: [".h", ".hpp"] },
  { id: "domain_core", name: "核心通信算子与领域运算引擎", parts: ["/collectives/", "/algorithms/", "/core/", "/services/", "/domain/", "/pipeline/", "/engine/"] },
  { id: "transport", name: "底层硬件传输与硬件驱动层", parts: ["/transport/", "/device/", "/cuda/", "/channel/", "/net/", "/p2p/", "/nvlink/", "/ib/"] },
  { id: "presentation", name: "交互呈现与工作台视图层", parts: ["/components/", "/views/", "/ui/", "/pages/"] },
  { id: "utilities", name: "公共基础库与系统支撑原语", parts: [] },
];

interface DirectoryLayer {
  id: string;
  name: string;
  count: number;
  percent: number;
  files: string[];
}

/** The source files by layer; layer names in `language`. */
export function classifyDirectoryLayers(paths: readonly string[], language = "zh-CN"): DirectoryLayer[] {
  const say = analyzerTexts(language);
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
    return [{ id: layer.id, name: say.text(`analyzers.layer.${layer.id}`, layer.name), count: members.length, percent: Math.round((members.length / files.length) * 100), files: members.slice(0, 3) }];
  });
}

// The first rule whose test matches the lower-cased path names the file's role.
const ROLES: readonly (readonly [id: string, reference: string, matches: (lower: string) => boolean])[] = [
  ["header", "对外公共接口声明与核心常量定义", (lower) => lower.endsWith(".h") || lower.endsWith(".hpp")],
  ["reduce", "AllReduce 规约聚合核心算子", (lower) => lower.includes("all_reduce") || lower.includes("reduce")],
  ["p2p", "点对点跨卡零拷贝直传通道", (lower) => lower.includes("p2p") || lower.includes("transport")],
  ["topo", "硬件拓扑感知与通信环路构建", (lower) => lower.includes("topo") || lower.includes("graph")],
  ["device", "GPU 设备端汇编级规约执行内核", (lower) => lower.includes("device") || lower.includes("kernel") || lower.includes("prims")],
  ["init", "全局初始化与通信域生命周期管理", (lower) => lower.includes("init")],
  ["tuning", "算法与通信协议自适应调优中枢", (lower) => lower.includes("tuning")],
  ["ras", "高可用容错与链路死锁监控", (lower) => lower.includes("ras")],
];

function roleOf(path: string, say: AnalyzerTexts): string {
  const lower = path.toLowerCase();
  const role = ROLES.find(([, , matches]) => matches(lower));
  return role ? say.text(`analyzers.role.${role[0]}`, role[1]) : say.text("analyzers.role.default", "系统核心业务实现模块");
}

const SOURCE_ENDINGS = [".h", ".hpp", ".cc", ".cu", ".cpp", ".ts"];

function keyModuleDetails(scan: ProjectScanResult, map: ProjectMap | null | undefined, say: AnalyzerTexts): KeyModuleDetail[] {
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
    return { name, path, role: roleOf(path, say), keySymbols: symbols.get(path) ?? [name.replace(/\.[^.]+$/, "")] };
  });
}

const SAMPLE_BRIEF_LINES = 8420;

function sampleBrief(scan: ProjectScanResult, say: AnalyzerTexts): ProjectBrief {
  const profile = archetypeProfile({ ...scan, sourceFiles: ["packages/reactivity/src/reactive.ts"], techStack: ["reactivity"] }, say.language);
  return {
    title: say.text("analyzers.sample.title", "Vue 3 响应式内核 架构与功能透视概览"),
    headline: profile.headline, analogy: profile.analogy, problemSolved: profile.problemSolved,
    functionalSummary: say.text("analyzers.sample.functionalSummary", "示例项目：一个基于代理的响应式状态内核，追踪依赖并在数据变化时自动重新运行副作用。"),
    structuralSummary: say.text("analyzers.sample.structuralSummary", "reactive、effect 与 computed 三个模块组成内核，彼此通过依赖表协作。"),
    coreFunctions: profile.coreFunctions, codebaseModules: [], workflowSteps: profile.workflowSteps,
    keyFeatures: profile.coreFunctions.map((f) => keyFeature(f, say)), architectureLayers: [],
    techBase: "TypeScript",
    metrics: { totalFiles: scan.fileCount || 3, totalLines: scan.totalLines || SAMPLE_BRIEF_LINES, primaryLanguage: "TypeScript" },
    domainPurpose: profile.problemSolved, dataPipelineFlow: profile.dataPipelineFlow,
    targetAudience: profile.targetAudience, usageForm: profile.usageForm, boundarySafeguards: profile.boundarySafeguards,
    keyModuleDetails: keyModuleDetails(scan, null, say),
  };
}

const keyFeature = (f: { name: string; description: string }, say: AnalyzerTexts) =>
  say.text("analyzers.keyFeature", "{{name}}：{{description}}", { name: f.name, description: f.description });

/** The brief, its fixed sentences in `language` (the interface language); the project's own names stay as written. */
export function extractProjectBrief(scan: ProjectScanResult, map?: ProjectMap | null, meta: ProjectMetaFiles = {}, language = "zh-CN"): ProjectBrief {
  const say = analyzerTexts(language);
  if (isSampleTarget(scan.sourcePath)) return sampleBrief(scan, say);
  const profile = archetypeProfile(scan, language);
  const manifest = parsePackageJson(meta.packageJson) ?? parseCargoToml(meta.cargoToml);
  const readme = parseReadme(meta.readme);

  const languages = scan.languages ?? [];
  const primaryLanguage = languages[0]?.language ?? "C++";
  const share = languages[0] && scan.totalLines > 0 ? Math.round((languages[0].lineCount / scan.totalLines) * 100) : 70;
  const stack = (scan.techStack ?? []).slice(0, 4);
  const techBase = `${languages.slice(0, 3).map((l) => l.language).join(" / ")} · ${stack.length ? stack.join(" + ") : say.text("analyzers.localStack", "本地工程环境")}`;

  const overview = map?.overview;
  const name = overview?.bookTitle || overview?.projectName || readme?.title || manifest?.name || scan.projectName;
  const headline = overview?.oneLiner || profile.headline;
  const problemSolved = overview?.problemSolved || profile.problemSolved;
  let functionalSummary: string;
  if (overview?.summary) functionalSummary = overview.summary;
  else if (manifest?.description)
    functionalSummary = say.text("analyzers.summaryFromManifest", "《{{name}}》：{{description}}。全工程由 {{files}} 个源文件组织构建，面向该领域的痛点提供系统化的高效解决方案。", {
      name,
      description: manifest.description,
      files: scan.fileCount,
    });
  else if (readme?.summary && !readme.summary.startsWith("Optimized")) functionalSummary = readme.summary;
  else if (profile.type === "GENERAL") functionalSummary = say.text("analyzers.summaryGeneral", "{{headline}}。{{problem}}", { headline, problem: profile.problemSolved });
  else functionalSummary = say.text("analyzers.summaryFromHeadline", "{{headline}}。针对实际业务中的核心瓶颈提供端到端的高可靠处理与加速能力。", { headline });

  const mapLayers = map?.layers ?? [];
  const architectureLayers = mapLayers.length
    ? mapLayers.map((layer, i) => say.text("analyzers.mapLayer", "0{{n}} {{name}}：{{description}}", { n: i + 1, name: layer.name, description: layer.description }))
    : classifyDirectoryLayers(scan.sourceFiles ?? [], language).map((layer, i) =>
        say.text("analyzers.directoryLayer", "0{{n}} {{name}} ({{names}} 等 {{files}} 个源文件，占比 {{percent}}%)", {
          n: i + 1,
          name: layer.name,
          names: layer.files.map(fileName).join(", "),
          files: layer.count,
          percent: layer.percent,
        }),
      );

  return {
    title: say.text("analyzers.briefTitle", "{{name}} 架构与功能透视概览", { name }),
    headline,
    analogy: profile.analogy,
    problemSolved,
    functionalSummary,
    structuralSummary: say.text(
      "analyzers.structuralSummary",
      "全工程共由 {{files}} 个源文件组织构建，代码规模约 {{lines}} 行，主导语言为 {{language}}（代码行数占比约 {{share}}%）。各层自上而下单向依赖，界面、业务与底层支撑彼此解耦。",
      { files: scan.fileCount, lines: say.number(scan.totalLines), language: primaryLanguage, share },
    ),
    coreFunctions: profile.coreFunctions,
    codebaseModules: (map?.modules ?? []).map((module) => ({
      id: module.id,
      name: module.title,
      description: module.coreFocus || module.summary,
      whyNeeded: module.whyExists || module.keyTakeaway || "",
      keyFiles: module.keyFiles ?? [],
    })),
    workflowSteps: profile.workflowSteps,
    keyFeatures: profile.coreFunctions.map((f) => keyFeature(f, say)),
    architectureLayers,
    techBase,
    metrics: { totalFiles: scan.fileCount, totalLines: scan.totalLines, primaryLanguage },
    domainPurpose: problemSolved,
    dataPipelineFlow: profile.dataPipelineFlow,
    targetAudience: profile.targetAudience,
    usageForm: profile.usageForm,
    boundarySafeguards: profile.boundarySafeguards,
    keyModuleDetails: keyModuleDetails(scan, map, say),
  };
}
