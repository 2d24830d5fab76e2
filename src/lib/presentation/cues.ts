// A section as a short narrated walk-through: an opening scene, one scene per cited paragraph (at
// most five) and a closing scene, each with its timestamp and narration.

import type { FactMarker } from "../../types";
import { firstFactMarker } from "./factCitation";
import { formatDateTime } from "../dates";
import { analyzerTexts, type AnalyzerTexts } from "../analyzers/texts";
import { inlinePieces, markdownLineText, shownText, withoutCitationMarkers } from "../plainText";

export interface PresentationCue {
  id: string;
  title: string;
  /** "mm:ss" */
  timestamp: string;
  narration: string;
  factMarker?: FactMarker;
  nodeHighlight?: string;
}

const MAX_CITATION_CUES = 5;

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

function narrationText(paragraph: string, say: AnalyzerTexts): string {
  const inferred = say.text("presentation.cue.inferred", "根据调用模式推测：");
  return paragraph
    .replace(PAPERCLIP_ALL, "")
    .replace(FACT_ANY, "")
    .replace(/[#*`_]/g, "")
    .replace(/〔推断[^〕]*〕/g, () => inferred)
    .replace(/\[INFERENCE\]/g, () => inferred)
    .trim()
    .slice(0, 160);
}

function lastComponent(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

/** The section's cues, their fixed wording in `language` (the interface language); the title, paths
 *  and the section's own sentences are spoken as written. */
export function buildPresentationCues(content: string, title: string, language: string): PresentationCue[] {
  if (content === "") return [];
  const say = analyzerTexts(language);
  const lines = content.split("\n").filter((line) => !line.startsWith("#"));
  const openingLine = lines.map((line) => line.trim()).find((line) => line.length > 20 && !line.startsWith("```") && !line.startsWith("|"));
  // Narration is read aloud and shown as plain text: the opening line without its citation markers
  // (noise when spoken) and without Markdown marks, the title with its code spans as their text.
  const opening = openingLine ? markdownLineText(withoutCitationMarkers(openingLine)).replace(/\s{2,}/g, " ").trim() || undefined : undefined;
  const spokenTitle = shownText(inlinePieces(title, "title"));
  const cues: PresentationCue[] = [
    {
      id: "intro",
      title: say.text("presentation.cue.introTitle", "第一幕：架构背景与核心设计意图"),
      timestamp: "00:00",
      narration:
        say.text("presentation.cue.introGreeting", "大家好，今天由我来为大家深度拆解《{{title}}》。", { title: spokenTitle }) +
        (opening ?? say.text("presentation.cue.introFallback", "本章主要厘清该模块在全系统中的上下游调用时序与核心边界。")),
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
      title: say.text("presentation.cue.citationTitle", "第 {{scene}} 幕：核心逻辑追踪 · {{file}}", { scene: n + 1, file }),
      timestamp: formatTimestamp(n * 22),
      narration: say.text("presentation.cue.citationNarration", "接下来关注关键代码实现。请看右侧聚光灯区域：在 {{path}} 第 {{start}} 到 {{end}} 行中，{{text}}", {
        path: marker.path,
        start: marker.startLine,
        end: marker.endLine,
        text: narrationText(paragraph, say),
      }),
      factMarker: marker,
      nodeHighlight: file.replace(/\.[^.]*$/, "") || "ModuleCore",
    });
  }
  cues.push({
    id: "summary",
    title: say.text("presentation.cue.summaryTitle", "终幕：知识资产沉淀与持续演进"),
    timestamp: formatTimestamp((n + 1) * 25),
    narration: say.text(
      "presentation.cue.summaryNarration",
      "以上就是本章的全部核心逻辑。通过左文右码与物理行号核对，我们完成了对业务状态的严肃验证。本手册已自动存入本地 .lanternfly/books/，后续代码重构时可一键增量更新。",
    ),
  });
  return cues;
}

/** The narration as a Markdown script with timestamps and spotlight actions, its fixed lines in the
 *  interface language; the export moment is written as that language writes dates, not as the
 *  system happens to be set. */
export function buildPresentationScript(cues: PresentationCue[], title: string, language: string, date: Date = new Date()): string {
  const say = analyzerTexts(language);
  const lines = [
    say.text("presentation.script.heading", "# 架构演播讲解剧本：《{{title}}》", { title }),
    say.text("presentation.script.exportedAt", "> 导出时间：{{date}} | 由 Lanternfly 智能音画引擎生成", { date: formatDateTime(date, language) }),
    say.text("presentation.script.about", "> 本剧本带时间戳锚点与 FACT 源码聚光灯动作，可直接用于团队周会宣讲、新人培训或自媒体录音。"),
    "",
    "---",
    "",
  ];
  for (const cue of cues) {
    lines.push(`### [${cue.timestamp}] ${cue.title}`);
    if (cue.factMarker) lines.push(say.text("presentation.script.action", "- **视听动作**：[SPOTLIGHT_CODE: {{citation}}]", { citation: cue.factMarker.raw }));
    lines.push(say.text("presentation.script.narration", "- **解说旁白**：{{narration}}", { narration: cue.narration }), "");
  }
  return lines.join("\n");
}

/** "讲解剧本_" (in the interface language) + the title with characters that file systems refuse
 *  replaced by "_" + ".md". */
export function presentationScriptFileName(title: string, language: string): string {
  const safe = title.replace(/[/\\?%*:|<>"]/g, "_");
  return analyzerTexts(language).text("presentation.script.fileName", "讲解剧本_{{title}}.md", { title: safe });
}
