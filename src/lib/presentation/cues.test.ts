import { describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { buildPresentationCues, buildPresentationScript, formatTimestamp, paragraphCitation, presentationScriptFileName } from "./cues";

const para = (n: number, cite: string) => `第 ${n} 段说明调度器如何**挑选**任务 \`next\` ${cite} 并运行。`;

withInterfaceLanguage("zh-CN");

describe("presentation cues", () => {
  it("speak the interface language in their titles and framing, and keep the section's own words", async () => {
    await i18next.loadLanguages(["zh-CN", "en-US"]);
    const content = ["# Title", "The scheduler picks the next task from several queues.", "It runs it 〔推断：pattern〕 now 📎 src/run.ts:L5-L9"].join("\n\n");
    const english = buildPresentationCues(content, "Scheduling", i18next.getFixedT("en-US"));
    expect(english.map((cue) => cue.title)).toEqual(["Act 1: Architectural Background and Design Intent", "Act 2: Tracing the Core Logic · run.ts", "Finale: Keeping the Knowledge and Evolving It"]);
    expect(english[0]!.narration).toBe("Hello everyone. Today I'll take apart “Scheduling” in depth. The scheduler picks the next task from several queues.");
    expect(english[1]!.narration).toBe("Next, the key code. Look at the spotlight on the right: in src/run.ts, lines 5 to 9, It runs it Inferred from the call pattern:  now");
    expect(english.flatMap((cue) => [cue.title, cue.narration]).filter((text) => /[\u4e00-\u9fff]/.test(text))).toEqual([]);
    // The catalogue's reference texts are the wording used without a catalogue.
    expect(buildPresentationCues(content, "Scheduling", i18next.getFixedT("zh-CN"))).toEqual(buildPresentationCues(content, "Scheduling"));
  });

  it("three cited paragraphs give intro, cues at 00:22, 00:44, 01:06 and the summary at 01:40", () => {
    const content = [
      "# 标题",
      "这一章讲调度器如何在多个队列之间选择下一个要运行的任务。",
      para(1, "📎 `src/sched/queue.ts:L10-L20`"),
      para(2, "📎 src/run.ts:L5"),
      "没有引用的段落。",
      para(3, "[FACT:src/pick.rs:30-42]"),
    ].join("\n\n");
    const cues = buildPresentationCues(content, "调度");
    expect(cues.map((cue) => [cue.id, cue.timestamp])).toEqual([
      ["intro", "00:00"],
      ["cue-1", "00:22"],
      ["cue-2", "00:44"],
      ["cue-3", "01:06"],
      ["summary", "01:40"],
    ]);
    expect(cues[0]!.narration).toBe("大家好，今天由我来为大家深度拆解《调度》。这一章讲调度器如何在多个队列之间选择下一个要运行的任务。");
    expect(cues[1]).toMatchObject({
      title: "第 2 幕：核心逻辑追踪 · queue.ts",
      factMarker: { path: "src/sched/queue.ts", startLine: 10, endLine: 20, raw: "📎 `src/sched/queue.ts:L10-L20`" },
      nodeHighlight: "queue",
      narration: "接下来关注关键代码实现。请看右侧聚光灯区域：在 src/sched/queue.ts 第 10 到 20 行中，第 1 段说明调度器如何挑选任务 next  并运行。",
    });
    expect(cues[2]!.factMarker).toMatchObject({ path: "src/run.ts", startLine: 5, endLine: 5 });
    // Chapters store their citations as fact markers; those lead to scenes as well.
    expect(cues[3]!.factMarker).toEqual({ path: "src/pick.rs", startLine: 30, endLine: 42, raw: "[FACT:src/pick.rs:30-42]" });
    expect(cues[3]!.narration.endsWith("第 3 段说明调度器如何挑选任务 next  并运行。")).toBe(true);
  });

  it.each<[string, string, number]>([
    ["eight cited paragraphs give five citation cues", Array.from({ length: 8 }, (_, i) => para(i, `📎 a.ts:L${i + 1}-L${i + 2}`)).join("\n\n"), 5],
    ["a paperclip without L gives no cue", para(1, "📎 a.ts:12-14"), 0],
    ["an uncited section gives intro and summary only", "一段足够长的文字，用来作为开场白的第一句话。", 0],
  ])("%s", (_name, content, citationCues) => {
    const cues = buildPresentationCues(content, "T");
    expect(cues.filter((cue) => cue.id.startsWith("cue-"))).toHaveLength(citationCues);
    expect(cues.at(-1)!.timestamp).toBe(formatTimestamp((citationCues + 1) * 25));
  });

  it("an empty text gives no cues; a text without an opening line uses the fallback", () => {
    expect(buildPresentationCues("", "T")).toEqual([]);
    expect(buildPresentationCues("# 只有标题\n短句", "T")[0]!.narration).toBe("大家好，今天由我来为大家深度拆解《T》。本章主要厘清该模块在全系统中的上下游调用时序与核心边界。");
  });

  it.each([
    ["一段关于调度器的开场说明 [FACT:src/pick.rs:30-42] 然后继续讲下去。", "一段关于调度器的开场说明 然后继续讲下去。"],
    ["[FACT:src/a.rs:1-2][FACT:src/b.rs:3-4]", "本章主要厘清该模块在全系统中的上下游调用时序与核心边界。"],
  ])("the opening line %s is spoken without its fact markers", (line, spoken) => {
    expect(buildPresentationCues(`# 标题\n${line}`, "T")[0]!.narration).toBe(`大家好，今天由我来为大家深度拆解《T》。${spoken}`);
  });

  it("inference labels are read out as a hedge", () => {
    const cue = buildPresentationCues(para(1, "[FACT:a.ts:1-2]") + "〔推断：大概如此〕结束", "T")[1]!;
    expect(cue.narration.endsWith("并运行。根据调用模式推测：结束")).toBe(true);
  });

  it.each([
    ["📎 `x.ts:L1` then [FACT:y.ts:2-3]", "x.ts"],
    ["[FACT:y.ts:2-3] then 📎 x.ts:L1", "y.ts"],
    ["[fact:./src\\z.go:L9-4]", "src/z.go"],
  ])("first citation of %s is %s", (text, path) => {
    expect(paragraphCitation(text)?.path).toBe(path);
  });
});

describe("presentation script", () => {
  it("writes timestamps, spotlight actions and narration", () => {
    const cues = buildPresentationCues(`开场白开场白开场白开场白开场白开场白开场白。\n\n${para(1, "[FACT:a.ts:1-2]")}`, "调度");
    const script = buildPresentationScript(cues, "调度", new Date(2026, 0, 2));
    const lines = script.split("\n");
    expect(lines.slice(0, 6)).toEqual([
      "# 架构演播讲解剧本：《调度》",
      `> 导出时间：${new Date(2026, 0, 2).toLocaleDateString()} | 由 Lanternfly 智能音画引擎生成`,
      "> 本剧本带时间戳锚点与 FACT 源码聚光灯动作，可直接用于团队周会宣讲、新人培训或自媒体录音。",
      "",
      "---",
      "",
    ]);
    expect(lines.slice(6, 9)).toEqual(["### [00:00] 第一幕：架构背景与核心设计意图", `- **解说旁白**：${cues[0]!.narration}`, ""]);
    expect(lines.slice(9, 12)).toEqual(["### [00:22] 第 2 幕：核心逻辑追踪 · a.ts", "- **视听动作**：[SPOTLIGHT_CODE: [FACT:a.ts:1-2]]", `- **解说旁白**：${cues[1]!.narration}`]);
    expect(lines.at(-2)).toBe(`- **解说旁白**：${cues[2]!.narration}`);
  });

  it.each([
    ["第 1 章 · 启动", "讲解剧本_第 1 章 · 启动.md"],
    ['a/b\\c?d%e*f:g|h<i>j"k', "讲解剧本_a_b_c_d_e_f_g_h_i_j_k.md"],
  ])("file name of %s", (title, name) => {
    expect(presentationScriptFileName(title)).toBe(name);
  });
});
