// Kinds of project the local brief can describe in full. A keyword alone (a stack that lists React,
// a name containing "vue") is not proof: the canned description is used only when the project's own
// files show the same kind of code, so it never contradicts them. Otherwise the brief says only what
// the scan found.

import type { ProjectScanResult } from "../../types";
import type { ArchetypeProfile, ArchetypeType } from "./types";
import { withoutNoise } from "./files";
import { analyzerTexts, type AnalyzerTexts } from "./texts";

/** The window shell this application itself is built on. */
export const DESKTOP_SHELL_KEYWORD = "webkitgtk";

const GPU_WORDS = ["nccl", "cuda", "nvlink", "rocm", "openmpi", "rdma", "infiniband"];
const DESKTOP_WORDS = [DESKTOP_SHELL_KEYWORD, "electron", "lanternfly"];
const REACTIVITY_WORDS = ["vue", "react", "svelte", "reactivity"];

function keywordText(scan: ProjectScanResult): string {
  return [scan.projectName, ...(scan.techStack ?? []), ...(scan.coreModules ?? []), scan.dependencySummary ?? ""]
    .join(" ")
    .toLowerCase();
}

/** Evidence in the file list, per kind of project. */
function filesShowGpu(files: readonly string[]): boolean {
  return files.some((file) => /src\/collectives|src\/graph|src\/transport|src\/device|nccl|\.cu$/i.test(file));
}
function filesShowDesktopShell(files: readonly string[]): boolean {
  return files.some((file) => file.toLowerCase().includes(`src-${DESKTOP_SHELL_KEYWORD}`) || /(^|\/)src-electron\//i.test(file));
}
export function filesShowReactivity(files: readonly string[]): boolean {
  return files.some((file) => file.includes("packages/reactivity") || file.endsWith("reactive.ts"));
}

/** The keyword guess alone, before the files are consulted. */
export function keywordArchetype(scan: ProjectScanResult): ArchetypeType {
  const text = keywordText(scan);
  if (GPU_WORDS.some((word) => text.includes(word))) return "GPU_COMM";
  if (DESKTOP_WORDS.some((word) => text.includes(word))) return "DESKTOP_WORKBENCH";
  if (REACTIVITY_WORDS.some((word) => text.includes(word))) return "FRONTEND_REACTIVITY";
  return "GENERAL";
}

export function detectProjectArchetype(scan: ProjectScanResult): ArchetypeType {
  const guess = keywordArchetype(scan);
  const files = withoutNoise(scan.sourceFiles ?? []);
  if (guess === "GPU_COMM" && filesShowGpu(files)) return guess;
  if (guess === "DESKTOP_WORKBENCH" && filesShowDesktopShell(files)) return guess;
  if (guess === "FRONTEND_REACTIVITY" && filesShowReactivity(files)) return guess;
  return "GENERAL";
}

const steps = (titles: [string, string][]) => titles.map(([title, description], i) => ({ step: i + 1, title, description }));
const pipeline = (profile: { workflowSteps: { title: string }[] }) => profile.workflowSteps.map((s) => s.title).join(" ➔ ");

/** A canned profile's reference wording; each text is the catalogue entry `analyzers.<kind>.<id>`. */
interface CannedWording {
  kind: "gpu" | "desktop" | "reactivity";
  steps: [string, string][];
  headline: string;
  analogy: string;
  problemSolved: string;
  functions: [string, string][];
  whyNeeded: string;
  targetAudience: string;
  usageForm: string;
  safeguards: string[];
}

const CANNED: Record<Exclude<ArchetypeType, "GENERAL">, CannedWording> = {
  GPU_COMM: {
    kind: "gpu",
    steps: [
      ["通信域初始化", "枚举设备并建立通信域与唯一标识。"],
      ["拓扑探测", "探测 PCIe、NVLink 与网卡拓扑，构建环与树。"],
      ["算法选择", "按消息大小与拓扑选择算法与协议。"],
      ["内核执行", "在设备端启动规约内核并在链路上分块传输。"],
    ],
    headline: "面向多 GPU 与多节点的集合通信库",
    analogy: "像一支按拓扑排好队形的接力队，把数据在各张显卡之间高速传递与汇总。",
    problemSolved: "分布式训练中多卡之间的梯度同步与数据交换耗时过长，成为扩展瓶颈。",
    functions: [
      ["AllReduce 规约", "在所有设备间求和并广播结果。"], ["Broadcast 广播", "把一个设备的数据分发给所有设备。"],
      ["AllGather 聚合", "收集每个设备的数据片段。"], ["ReduceScatter 分散规约", "规约后把结果分片给各设备。"],
      ["点对点收发", "设备之间直接发送与接收缓冲区。"], ["拓扑感知", "探测硬件链路并构建通信环与树。"],
      ["协议调优", "按消息规模选择传输协议。"], ["容错监控", "检测链路异常与挂起。"],
    ],
    whyNeeded: "集合通信的基本能力之一。",
    targetAudience: "分布式训练与高性能计算框架的开发者。",
    usageForm: "以 C 接口的动态库形式被上层框架链接调用。",
    safeguards: ["通信超时与挂起检测", "错误码逐层返回", "资源在通信域销毁时统一回收"],
  },
  DESKTOP_WORKBENCH: {
    kind: "desktop",
    steps: [
      ["打开项目", "用户选择本地源码目录。"], ["扫描源码", "后端统计文件、语言与入口。"],
      ["生成解读", "调用模型按章节生成带引用的说明。"], ["对照阅读", "在窗口中把说明与源码行对照展示。"],
    ],
    headline: "本地优先的桌面源码阅读工作台",
    analogy: "像一位坐在你身边的资深同事，一边讲解一边指着源码给你看。",
    problemSolved: "面对陌生代码库时难以快速建立整体认识并找到关键实现。",
    functions: [
      ["项目扫描", "统计源码结构与入口。"], ["解读生成", "生成带源码引用的说明。"], ["源码对照", "点击引用跳到对应行。"],
      ["本地存储", "把结果保存在本机数据目录。"], ["模型配置", "选择并配置语言模型服务。"],
    ],
    whyNeeded: "阅读工作流的一环。",
    targetAudience: "需要快速读懂陌生代码的工程师。",
    usageForm: "桌面应用程序，窗口内操作。",
    safeguards: ["读取限制在源码目录内", "写入采用原子替换", "密钥保存在系统钥匙串"],
  },
  FRONTEND_REACTIVITY: {
    kind: "reactivity",
    steps: [
      ["建立代理", "用代理包裹原始对象。"], ["依赖收集", "读取属性时记录当前副作用。"],
      ["触发更新", "写入属性时找到依赖它的副作用。"], ["调度执行", "按调度策略重新运行副作用。"],
    ],
    headline: "基于代理的响应式状态内核",
    analogy: "像一张自动记账的表格：改动一个格子，依赖它的格子自动重算。",
    problemSolved: "手动同步状态与界面容易遗漏、出错且难以维护。",
    functions: [
      ["reactive 代理", "把对象变成可追踪的响应式对象。"], ["ref 引用", "包装基本类型值。"],
      ["effect 副作用", "在依赖变化时重新运行。"], ["computed 派生", "缓存派生值并按需重算。"],
      ["调度器", "控制副作用的执行时机。"],
    ],
    whyNeeded: "响应式系统的基本构件。",
    targetAudience: "前端框架与状态管理库的开发者。",
    usageForm: "以库的形式被上层框架导入。",
    safeguards: ["避免重复代理同一对象", "防止副作用递归触发自身", "只读对象拒绝写入"],
  },
};

/** The canned profile of a confirmed kind of project, its sentences in the language of `say`. */
function canned(type: Exclude<ArchetypeType, "GENERAL">, say: AnalyzerTexts): ArchetypeProfile {
  const wording = CANNED[type];
  const r = (id: string, reference: string) => say.text(`analyzers.${wording.kind}.${id}`, reference);
  const workflowSteps = steps(wording.steps.map(([title, description], i): [string, string] => [r(`step${i + 1}.title`, title), r(`step${i + 1}.description`, description)]));
  const whyNeeded = r("whyNeeded", wording.whyNeeded);
  return {
    type, workflowSteps, dataPipelineFlow: pipeline({ workflowSteps }),
    headline: r("headline", wording.headline),
    analogy: r("analogy", wording.analogy),
    problemSolved: r("problemSolved", wording.problemSolved),
    coreFunctions: wording.functions.map(([name, description], i) => ({
      name: r(`fn${i + 1}.name`, name),
      description: r(`fn${i + 1}.description`, description),
      whyNeeded,
    })),
    targetAudience: r("targetAudience", wording.targetAudience),
    usageForm: r("usageForm", wording.usageForm),
    boundarySafeguards: wording.safeguards.map((safeguard, i) => r(`safeguard${i + 1}`, safeguard)),
  };
}

/**
 * The profile for a project: the canned one for a confirmed kind, else one built only from what
 * the scan found (names, counts and files of this project), its sentences in `language`.
 */
export function archetypeProfile(scan: ProjectScanResult, language = "zh-CN"): ArchetypeProfile {
  const type = detectProjectArchetype(scan);
  const say = analyzerTexts(language);
  if (type !== "GENERAL") return canned(type, say);
  const files = withoutNoise(scan.sourceFiles ?? []);
  const modules = (scan.coreModules ?? []).slice(0, 3);
  const coreFunctions = modules.length
    ? modules.map((module) => {
        const count = files.filter((file) => file.includes(module)).length;
        return {
          name: module,
          description: say.text("analyzers.general.moduleDescription", "目录 {{module}} 含 {{files}} 个源文件。", { module, files: count }),
          whyNeeded: say.text("analyzers.general.moduleWhy", "扫描识别出的核心目录之一。"),
          keyFiles: files.filter((file) => file.includes(module)).slice(0, 4),
        };
      })
    : [
        {
          name: scan.projectName,
          description: say.text("analyzers.general.projectDescription", "共 {{files}} 个源文件。", { files: scan.fileCount }),
          whyNeeded: say.text("analyzers.general.projectWhy", "扫描未识别出独立的核心目录。"),
        },
      ];
  const entries = scan.entryFiles ?? [];
  const workflowSteps = steps([
    [
      say.text("analyzers.general.stepEntry", "入口"),
      entries.length
        ? say.text("analyzers.general.entries", "入口文件：{{files}}。", { files: say.list(entries.slice(0, 3)) })
        : say.text("analyzers.general.noEntries", "扫描未识别出入口文件。"),
    ],
    [
      say.text("analyzers.general.stepModules", "核心目录"),
      modules.length
        ? say.text("analyzers.general.modules", "核心目录：{{modules}}。", { modules: say.list(modules) })
        : say.text("analyzers.general.noModules", "扫描未识别出核心目录。"),
    ],
    [
      say.text("analyzers.general.stepDependencies", "依赖"),
      scan.dependencySummary ? scan.dependencySummary.slice(0, 160) : say.text("analyzers.general.noDependencies", "扫描未发现依赖清单。"),
    ],
    [say.text("analyzers.general.stepScale", "规模"), say.text("analyzers.general.scale", "{{files}} 个源文件，约 {{lines}} 行。", { files: scan.fileCount, lines: scan.totalLines })],
  ]);
  const mainLanguage = scan.languages?.[0]?.language ?? say.text("analyzers.general.unknownLanguage", "未知语言");
  return {
    type: "GENERAL",
    headline: say.text("analyzers.briefTitle", "{{name}} 架构与功能透视概览", { name: scan.projectName }),
    analogy: "",
    problemSolved: say.text("analyzers.general.problem", "以下内容仅来自对源码的本地扫描：主语言 {{language}}，{{files}} 个源文件。", {
      language: mainLanguage,
      files: scan.fileCount,
    }),
    coreFunctions,
    workflowSteps,
    dataPipelineFlow: pipeline({ workflowSteps }),
    targetAudience: "",
    usageForm: "",
    boundarySafeguards: [],
  };
}
