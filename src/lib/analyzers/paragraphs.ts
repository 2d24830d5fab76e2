// Tier 2 without the model: five perspective paragraphs whose files, symbols and line anchors are
// chosen from the scan.

import type { ProjectScanResult } from "../../types";
import { isSampleTarget } from "../backend/sample/sampleIds";
import { DESKTOP_SHELL_KEYWORD, filesShowReactivity } from "./archetypes";
import { exportedSymbolsByFile, fileName, pickExistingFile, withoutNoise } from "./files";
import type { AdaptiveParagraphItem, ParagraphDimension } from "./types";
import { analyzerTexts } from "./texts";

type ParagraphArchetype = "gpu" | "desktop" | "reactivity" | "generic";

function paragraphArchetype(scan: ProjectScanResult): ParagraphArchetype {
  const stack = scan.techStack ?? [];
  const files = scan.sourceFiles ?? [];
  if (stack.some((s) => /cuda|nccl|gpu|opencl|mpi/i.test(s)) || files.some((f) => /src\/collectives|src\/graph|src\/transport|src\/device|nccl/i.test(f)))
    return "gpu";
  if (stack.some((s) => s.toLowerCase().includes(DESKTOP_SHELL_KEYWORD)) || files.some((f) => f.toLowerCase().includes(`src-${DESKTOP_SHELL_KEYWORD}`)))
    return "desktop";
  if (isSampleTarget(scan.sourcePath) || filesShowReactivity(files)) return "reactivity";
  return "generic";
}

/** Entry candidates per kind of project; the generic choice stays the first entry file. */
const ENTRY_CANDIDATES: Record<Exclude<ParagraphArchetype, "generic">, string[]> = {
  gpu: ["init.cc", "collectives.cc", "enqueue.cc"],
  desktop: ["src/main.tsx", "main.cpp", "main.rs"],
  reactivity: ["reactive.ts", "effect.ts", "index.ts"],
};

export const GENERIC_PARAGRAPH_TITLES = [
  "第 1 段 · 入口拓扑与系统核心功能定义",
  "第 2 段 · 运行时数据流转与核心调用时序",
  "第 3 段 · 分层架构划分与核心模块解耦",
  "第 4 段 · 边界防护与极限容错机制",
  "第 5 段 · 底层原语与数据拓扑模型",
];

/** The reference wording of each paragraph's anchor label. */
const ANCHOR_LABELS = ["系统主入口与环境初始化", "核心业务调度与时序流转", "核心分层业务逻辑实现", "边界防护与异常拦截机制", "底层实体拓扑与核心契约"];

const DIMENSIONS: ParagraphDimension[] = ["function", "workflow", "structure", "boundary", "primitive"];

const firstWith = (files: string[], words: string[]) => files.find((f) => words.some((w) => f.toLowerCase().includes(w)));

/** The five paragraphs, their fixed sentences in `language`; file names and symbols as the project has them. */
export function generateAdaptiveParagraphs(scan: ProjectScanResult, interfaceLanguage = "zh-CN"): AdaptiveParagraphItem[] {
  const say = analyzerTexts(interfaceLanguage);
  const files = withoutNoise(scan.sourceFiles ?? []);
  const entries = withoutNoise(scan.entryFiles ?? []);
  const symbols = exportedSymbolsByFile(scan, "tier");
  const language = scan.languages?.[0]?.language ?? say.text("analyzers.paragraph.codeFallback", "代码");
  const kind = paragraphArchetype(scan);

  const genericEntry = entries[0] ?? files[0] ?? "src/index.ts";
  const c = kind === "generic" ? genericEntry : pickExistingFile(files, ENTRY_CANDIDATES[kind], genericEntry);
  // A second entry or file, never the entry itself again.
  const u = entries.slice(1).find((f) => f !== c) ?? files.find((f) => f !== c);
  const firstList = ["commands", "api", "routes", "controllers", "collectives"];
  const secondList = ["services", "core", "lib", "pipeline", "src/"];
  const fromFirst = firstWith(files, firstList);
  const fromSecond = firstWith(files, secondList);
  const y = fromFirst ?? fromSecond ?? c;
  const k = fromSecond ?? files[1] ?? c;
  const v = firstWith(files, ["context", "store", "state", "hooks", "graph"]) ?? fromFirst ?? files[2] ?? c;
  const guard = firstWith(files, ["error", "guard", "misc", "auth", "validate"]) ?? v;
  const primitive = firstWith(files, ["types", "models", "slice", "include", "schema", "index"]) ?? files[0] ?? c;

  const exportsOf = (path: string, count: number, fallback: string[]) => (symbols.get(path) ?? fallback).slice(0, count);
  const p1Symbols = exportsOf(c, 3, ["main", "bootstrap"]);
  const code = (path: string) => `\`${fileName(path)}\``;
  const symbolText = say.list(p1Symbols.map((s) => `\`${s}\``));

  const bodies: [string, string][] = [
    [
      say.text("analyzers.paragraph.1.first", "### 🎯 一、概念本质与系统定位（让不懂的人一眼看透）\n\n这是一个以 {{language}} 为主的工程，入口位于 {{entry}}，从这里完成环境初始化并把控制权交给核心模块。", { language, entry: code(c) }),
      say.text("analyzers.paragraph.1.second", "### 🔍 二、核心功能全景（系统对外交付什么能力？）\n\n入口导出的 {{symbols}} 是对外能力的起点{{secondEntry}}。", {
        symbols: symbolText,
        secondEntry: u ? say.text("analyzers.paragraph.1.secondEntry", "，{{file}} 提供第二个入口", { file: code(u) }) : "",
      }),
    ],
    [
      say.text("analyzers.paragraph.2.first", "### 🎯 一、概念本质与吞吐诉求（数据如何流动？）\n\n请求从入口进入后，由 {{dispatcher}} 负责调度到具体业务处理。", { dispatcher: code(y) }),
      say.text("analyzers.paragraph.2.second", "### 🚀 二、全链路 3 步调度时序\n\n1. 入口 {{entry}} 接收输入；\n2. {{dispatcher}} 分派到对应处理；\n3. 结果返回调用方。", { entry: code(c), dispatcher: code(y) }),
    ],
    [
      say.text("analyzers.paragraph.3.first", "### 🎯 一、概念本质与架构哲学（系统如何划分模块？）\n\n核心逻辑集中在 {{core}}，状态与上下文由 {{state}} 承载。", { core: code(k), state: code(v) }),
      say.text("analyzers.paragraph.3.second", "### 🏛️ 二、分层解耦全景透视\n\n入口层、业务层与状态层分别由 {{entry}}、{{core}} 与 {{state}} 代表，依赖自上而下。", { entry: code(c), core: code(k), state: code(v) }),
    ],
    [
      say.text("analyzers.paragraph.4.first", "### 🎯 一、概念本质与边界挑战（面对异常如何不崩溃？）\n\n异常与输入检查的代表文件是 {{guard}}。", { guard: code(guard) }),
      say.text("analyzers.paragraph.4.second", "### 🛡️ 二、多层立体防护体系\n\n在 {{guard}} 中查看输入校验、错误传递与恢复路径。", { guard: code(guard) }),
    ],
    [
      say.text("analyzers.paragraph.5.first", "### 🎯 一、概念本质与数据基石（底层实体如何组织？）\n\n基础类型与数据契约的代表文件是 {{primitive}}。", { primitive: code(primitive) }),
      say.text("analyzers.paragraph.5.second", "### 🧬 二、底层原语与内存拓扑设计\n\n上层模块共享 {{primitive}} 中定义的实体与契约，这是理解其余代码的基础。", { primitive: code(primitive) }),
    ],
  ];

  const anchor = (n: number) => say.text(`analyzers.paragraph.${n}.anchor`, ANCHOR_LABELS[n - 1] ?? "");
  const plan: { keyFiles: (string | undefined)[]; symbols: string[]; anchor: [string, number, string] }[] = [
    { keyFiles: [c, u], symbols: p1Symbols, anchor: [c, 35, anchor(1)] },
    { keyFiles: [y, fromSecond], symbols: exportsOf(y, 3, ["dispatch", "execute"]), anchor: [y, 30, anchor(2)] },
    { keyFiles: [k, v], symbols: exportsOf(k, 2, ["CoreModule", "ServiceManager"]), anchor: [k, 25, anchor(3)] },
    { keyFiles: [guard], symbols: exportsOf(guard, 2, ["ErrorBoundary", "safeExecute"]), anchor: [guard, 25, anchor(4)] },
    { keyFiles: [primitive], symbols: exportsOf(primitive, 2, ["DataModel", "EntitySchema"]), anchor: [primitive, 25, anchor(5)] },
  ];

  return plan.map((item, i) => ({
    id: `p${i + 1}`,
    index: i + 1,
    title: say.text(`analyzers.paragraph.${i + 1}.title`, GENERIC_PARAGRAPH_TITLES[i] ?? ""),
    dimension: DIMENSIONS[i] ?? "function",
    content: `${bodies[i]?.[0]}\n\n---\n\n${bodies[i]?.[1]}`,
    keyFiles: [...new Set(item.keyFiles.filter((f): f is string => Boolean(f)))],
    keySymbols: item.symbols,
    factAnchors: [{ path: item.anchor[0], startLine: 1, endLine: item.anchor[1], label: item.anchor[2] }],
  }));
}
