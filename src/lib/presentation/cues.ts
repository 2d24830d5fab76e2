// A section as a short narrated walk-through: an opening scene, one scene per cited paragraph (at
// most five) and a closing scene, each with its timestamp and narration.

import type { FactMarker } from "../../types";
import { firstFactMarker } from "./factCitation";

export interface PresentationCue {
  id: string;
  title: string;
  /** "mm:ss" */
  timestamp: string;
  narration: string;
  factMarker?: FactMarker;
  nodeHighlight?: string;
}

export const MAX_CITATION_CUES = 5;

export function formatTimestamp(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  return `${String(minutes).padStart(2, "0")}:${String(seconds % 60).padStart(2, "0")}`;
}

// "📎 path:L12-L20" with optional backticks; the "L" before the start line is required.
const PAPERCLIP = /📎\s*`?([A-Za-z0-9_\-./\\]+):L(\d+)(?:-L?(\d+))?`?/;
const PAPERCLIP_ALL = /📎\s*`?[A-Za-z0-9_\-./\\]+:L\d+(?:-L?\d+)?[^`]*`?/g;

/**
 * The first citation of a paragraph: a paperclip citation, or a fact marker as chapters store
 * them, whichever comes first.
 */
export function paragraphCitation(paragraph: string): FactMarker | undefined {
  const clip = PAPERCLIP.exec(paragraph);
  const fact = firstFactMarker(paragraph);
  const clipMarker: FactMarker | undefined = clip
    ? { path: clip[1]!, startLine: Number(clip[2]), endLine: Number(clip[3] ?? clip[2]), raw: clip[0] }
    : undefined;
  if (clipMarker && fact) return (clip!.index ?? 0) <= paragraph.indexOf(fact.raw) ? clipMarker : fact;
  return clipMarker ?? fact;
}

const FACT_ANY = /\[FACT:[^\]]*\]/gi;

/** Looks a catalogue text up; the call carries the reference wording as `defaultValue`. */
export type CueTranslate = (key: string, options: { defaultValue: string } & Record<string, unknown>) => string;

/** The reference wording with its values filled in, for callers without a catalogue. */
const referenceWording: CueTranslate = (_key, options) => options.defaultValue.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(options[name] ?? ""));

function narrationText(paragraph: string, t: CueTranslate): string {
  const inferred = t("presentation.cueInferred", { defaultValue: "根据调用模式推测：" });
  return paragraph
    .replace(PAPERCLIP_ALL, "")
    .replace(FACT_ANY, "")
    .replace(/[#*`_]/g, "")
    .replace(/〔推断[^〕]*〕/g, inferred)
    .replace(/\[INFERENCE\]/g, inferred)
    .trim()
    .slice(0, 160);
}

function lastComponent(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

/**
 * The scenes of a section. Titles and the narration's framing sentences are catalogue texts in
 * the language `t` speaks (the reference wording without one); the section's own words are kept.
 */
export function buildPresentationCues(content: string, title: string, t: CueTranslate = referenceWording): PresentationCue[] {
  if (content === "") return [];
  const lines = content.split("\n").filter((line) => !line.startsWith("#"));
  const openingLine = lines.map((line) => line.trim()).find((line) => line.length > 20 && !line.startsWith("```") && !line.startsWith("|"));
  // Chapters carry their citations as fact markers; read aloud they would be noise, so the opening
  // line is spoken without them.
  const opening = openingLine?.replace(FACT_ANY, "").replace(/\s{2,}/g, " ").trim() || undefined;
  const cues: PresentationCue[] = [
    {
      id: "intro",
      title: t("presentation.cueIntroTitle", { defaultValue: "第一幕：架构背景与核心设计意图" }),
      timestamp: "00:00",
      narration: t("presentation.cueIntroNarration", {
        defaultValue: "大家好，今天由我来为大家深度拆解《{{title}}》。{{opening}}",
        title,
        opening: opening ?? t("presentation.cueIntroFallback", { defaultValue: "本章主要厘清该模块在全系统中的上下游调用时序与核心边界。" }),
      }),
      nodeHighlight: "ArchitectureRoot",
    },
  ];
  let n = 0;
  for (const paragraph of content.split(/\n\s*\n/)) {
    if (n >= MAX_CITATION_CUES) break;
    const marker = paragraphCitation(paragraph);
    if (!marker) continue;
    n += 1;
    const file = lastComponent(marker.path);
    cues.push({
      id: `cue-${n}`,
      title: t("presentation.cueCodeTitle", { defaultValue: "第 {{scene}} 幕：核心逻辑追踪 · {{file}}", scene: n + 1, file }),
      timestamp: formatTimestamp(n * 22),
      narration: t("presentation.cueCodeNarration", {
        defaultValue: "接下来关注关键代码实现。请看右侧聚光灯区域：在 {{path}} 第 {{start}} 到 {{end}} 行中，{{text}}",
        path: marker.path,
        start: marker.startLine,
        end: marker.endLine,
        text: narrationText(paragraph, t),
      }),
      factMarker: marker,
      nodeHighlight: file.replace(/\.[^.]*$/, "") || "ModuleCore",
    });
  }
  cues.push({
    id: "summary",
    title: t("presentation.cueSummaryTitle", { defaultValue: "终幕：知识资产沉淀与持续演进" }),
    timestamp: formatTimestamp((n + 1) * 25),
    narration: t("presentation.cueSummaryNarration", {
      defaultValue:
        "以上就是本章的全部核心逻辑。通过左文右码与物理行号核对，我们完成了对业务状态的严肃验证。本手册已自动存入本地 .lanternfly/books/，后续代码重构时可一键增量更新。",
    }),
  });
  return cues;
}

/** The narration as a Markdown script with timestamps and spotlight actions. */
export function buildPresentationScript(cues: PresentationCue[], title: string, date: Date = new Date()): string {
  const lines = [
    `# 架构演播讲解剧本：《${title}》`,
    `> 导出时间：${date.toLocaleDateString()} | 由 Lanternfly 智能音画引擎生成`,
    "> 本剧本带时间戳锚点与 FACT 源码聚光灯动作，可直接用于团队周会宣讲、新人培训或自媒体录音。",
    "",
    "---",
    "",
  ];
  for (const cue of cues) {
    lines.push(`### [${cue.timestamp}] ${cue.title}`);
    if (cue.factMarker) lines.push(`- **视听动作**：[SPOTLIGHT_CODE: ${cue.factMarker.raw}]`);
    lines.push(`- **解说旁白**：${cue.narration}`, "");
  }
  return lines.join("\n");
}

/** "讲解剧本_" + the title with characters that file systems refuse replaced by "_" + ".md". */
export function presentationScriptFileName(title: string): string {
  return `讲解剧本_${title.replace(/[/\\?%*:|<>"]/g, "_")}.md`;
}
