// Tier 3 without the model: the project's core topics, each added only when files of its kind exist.

import type { ProjectScanResult } from "../../types";
import { exportedSymbolsByFile, withoutNoise } from "./files";
import type { ProjectTopicItem } from "./types";
import { analyzerTexts, type AnalyzerTexts } from "./texts";

/** Chapters a topic monograph plans: the stated minimum when sensible, else by complexity. */
export function topicChapterCount(topic: Pick<ProjectTopicItem, "complexityScore"> & { minChaptersNeeded?: unknown }): number {
  if (typeof topic.minChaptersNeeded === "number" && topic.minChaptersNeeded >= 3) return topic.minChaptersNeeded;
  const score = topic.complexityScore;
  if (score >= 5) return 7;
  if (score === 4) return 5;
  if (score === 3) return 4;
  return 3;
}

interface TopicRule {
  id: string;
  pattern: RegExp;
  title: string;
  tag: string;
  role: string;
  entry: string;
  complexity: number;
  chapters: number;
}

const RULES: TopicRule[] = [
  { id: "topic-core-domain", pattern: /service|core|domain|pipeline|engine|logic|processor|compute|kernel/i, title: "核心业务处理引擎与领域数据计算管线 (Core Business Engine & Domain Pipeline)", tag: "核心引擎", role: "承载核心业务规则与数据处理管线", entry: "CoreService", complexity: 5, chapters: 7 },
  { id: "topic-ipc-contract", pattern: /command|api|ipc|route|network|client|rpc|controller|transport/i, title: "接口路由契约与跨模块通信中枢 (API Routing, Protocols & Contract Gateway)", tag: "通信中枢", role: "定义模块之间与对外的调用契约", entry: "CommandHandler", complexity: 4, chapters: 5 },
  { id: "topic-state-governance", pattern: /context|store|state|hooks|signals|model|flow/i, title: "全局运行时状态与数据流上下文 (Runtime State, Context & Data Flow)", tag: "状态动力", role: "保存运行时状态并驱动数据流转", entry: "StateContext", complexity: 4, chapters: 4 },
  { id: "topic-persistence-engine", pattern: /storage|db|cache|index|persist|fs|file|repository/i, title: "物理资产持久化与缓存索引系统 (Persistence, Storage & Knowledge Index)", tag: "持久存储", role: "负责数据的持久化、缓存与索引", entry: "IndexStorage", complexity: 4, chapters: 5 },
  { id: "topic-ui-presentation", pattern: /components|views|pages|layout|viewer|editor|renderer/i, title: "交互呈现层与用户工作区渲染 (Presentation Layer & User Workspace)", tag: "交互呈现", role: "把数据呈现为用户可操作的界面", entry: "WorkbenchView", complexity: 3, chapters: 4 },
  { id: "topic-safety-boundary", pattern: /guard|error|auth|license|safe|boundary|validator|check/i, title: "异常防御治理与运行时安全看门狗 (Defensive Guard, Error Handling & Safety Watchdog)", tag: "安全边界", role: "拦截异常输入并保证失败可恢复", entry: "SafetyGuard", complexity: 4, chapters: 3 },
];

function describe(mission: string, files: string[], say: AnalyzerTexts): string {
  const list = say.list(files.map((f) => `\`${f}\``)) || say.text("analyzers.topic.noFiles", "（未找到对应文件）");
  return say.text(
    "analyzers.topic.description",
    "### 🎯 一、业务使命与核心定位\n\n{{mission}}。\n\n### ⚙️ 二、核心架构与运行机理\n\n1. 相关源文件：{{files}}。\n2. 从入口符号开始阅读，沿调用关系向下展开。\n3. 对照源码核实每一处职责划分。",
    { mission, files: list },
  );
}

/** The project's topics, their fixed texts in `language`; file and module names as the project has them. */
export function generateProjectTopics(scan: ProjectScanResult, language = "zh-CN"): ProjectTopicItem[] {
  const say = analyzerTexts(language);
  const clean = withoutNoise(scan.sourceFiles ?? []);
  const files = clean.length ? clean : [...(scan.sourceFiles ?? [])];
  const symbols = exportedSymbolsByFile(scan, "tier");
  const topics: ProjectTopicItem[] = [];
  for (const rule of RULES) {
    let matched = files.filter((f) => rule.pattern.test(f)).slice(0, 4);
    if (matched.length === 0) {
      if (rule.id !== "topic-core-domain") continue;
      matched = files.slice(0, 4);
    }
    const role = say.text(`analyzers.topic.${rule.id}.role`, rule.role);
    topics.push({
      id: rule.id,
      title: say.text(`analyzers.topic.${rule.id}.title`, rule.title),
      tag: say.text(`analyzers.topic.${rule.id}.tag`, rule.tag),
      architectureRole: role,
      description: describe(role, matched, say),
      sourceFiles: matched,
      complexityScore: rule.complexity,
      entrySymbol: symbols.get(matched[0] ?? "")?.[0] ?? rule.entry,
      minChaptersNeeded: rule.chapters,
    });
  }
  if (topics.length < 3) {
    const modules = (scan.coreModules ?? []).slice(0, 4);
    const names = modules.length ? modules : ["src"];
    names.forEach((module, v) => {
      const segments = module.split(/[\\/]/).filter(Boolean);
      const name = segments[segments.length - 1] ?? module;
      const containing = files.filter((f) => f.includes(name)).slice(0, 4);
      const sourceFiles = containing.length ? containing : [files[2 * v], files[2 * v + 1]].filter((f): f is string => Boolean(f));
      const role = say.text("analyzers.topic.fallback.role", "子系统领域算法与外部接口实现");
      topics.push({
        id: `topic-fallback-${v + 1}`,
        title: say.text("analyzers.topic.fallback.title", "{{name}} 业务领域与核心功能实现 ({{name}} Subsystem & Domain Model)", { name }),
        tag:
          v === 0
            ? say.text("analyzers.topic.fallback.tagFirst", "核心基石")
            : v === 1
              ? say.text("analyzers.topic.fallback.tagSecond", "业务引擎")
              : say.text("analyzers.topic.fallback.tagOther", "关键支撑"),
        architectureRole: role,
        description: describe(say.text("analyzers.topic.fallback.mission", "{{name}} {{role}}", { name, role }), sourceFiles, say),
        sourceFiles,
        complexityScore: 4,
        entrySymbol: symbols.get(sourceFiles[0] ?? "")?.[0] ?? name,
        minChaptersNeeded: v === 0 ? 5 : 4,
      });
    });
  }
  return topics;
}
