// Playing a presentation from its first scene: with the web view's speech synthesis every narration
// is spoken in order; without it the scenes follow their timeline in silence and the stage says so.
// Either way playing stops after the summary.

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { i18next } from "../../i18n";
import { buildPresentationCues } from "../../lib/presentation";
import { QueryProvider } from "../../components/query";
import { PresentationMode } from "./PresentationMode";

const TITLE = "调度入口";
const CONTENT = [
  "调度器从队列头部取出下一个任务，这一步决定了整个系统的公平性。",
  "`schedule` 只做一件事：取出队首。[FACT:src/sched.ts:2-4]",
  "`drain` 循环直到队列为空，然后返回调用方。[FACT:src/sched.ts:6-8]",
].join("\n\n");

withInterfaceLanguage("zh-CN");
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  Reflect.deleteProperty(window, "speechSynthesis");
  Reflect.deleteProperty(window, "SpeechSynthesisUtterance");
});

function renderStage() {
  render(<PresentationMode isOpen chapterTitle={TITLE} chapterContent={CONTENT} sourcePath={null} onClose={() => {}} />, { wrapper: QueryProvider });
}
const scene = () => screen.getByTestId("cue-narration").textContent;
const playLabel = () => screen.getByTestId("presentation-play").textContent;

/** A speech engine with one voice that finishes each utterance after a reading-like pause. */
function installSpeech(spoken: { text: string; lang: string }[]) {
  class Utterance {
    lang = "";
    rate = 1;
    onend: (() => void) | null = null;
    onerror: (() => void) | null = null;
    constructor(public text: string) {}
  }
  const pending = new Set<ReturnType<typeof setTimeout>>();
  const engine = {
    getVoices: () => [{ lang: "zh-CN", name: "voice" }],
    cancel: () => {
      pending.forEach(clearTimeout);
      pending.clear();
    },
    speak: (utterance: Utterance) => {
      spoken.push({ text: utterance.text, lang: utterance.lang });
      const timer = setTimeout(() => {
        pending.delete(timer);
        utterance.onend?.();
      }, utterance.text.length * 200);
      pending.add(timer);
    },
    addEventListener: () => {},
    removeEventListener: () => {},
  };
  Object.assign(window, { speechSynthesis: engine, SpeechSynthesisUtterance: Utterance });
}

describe("presentation playback", () => {
  const cues = buildPresentationCues(CONTENT, TITLE, "zh-CN");

  it("has an intro, two citation scenes and the summary at 00:00, 00:22, 00:44 and 01:15", () => {
    expect(cues.map((cue) => cue.timestamp)).toEqual(["00:00", "00:22", "00:44", "01:15"]);
  });

  it("without speech runs the scenes on their timeline, says so, and stops after the summary", () => {
    vi.useFakeTimers();
    renderStage();
    expect(screen.getByTestId("speech-unavailable").textContent).toBe("当前环境不支持语音合成：演播将按时间轴静音播放。");
    fireEvent.click(screen.getByTestId("presentation-play"));
    expect(playLabel()).toBe("⏸️ 暂停演播");
    act(() => vi.advanceTimersByTime(21_000));
    expect(scene()).toBe(cues[0]!.narration);
    act(() => vi.advanceTimersByTime(1_000));
    expect(scene()).toBe(cues[1]!.narration);
    act(() => vi.advanceTimersByTime(22_000));
    expect(scene()).toBe(cues[2]!.narration);
    act(() => vi.advanceTimersByTime(31_000));
    expect(scene()).toBe(cues[3]!.narration);
    expect(playLabel()).toBe("⏸️ 暂停演播");
    act(() => vi.advanceTimersByTime(8_000));
    expect(scene()).toBe(cues[3]!.narration);
    expect(playLabel()).toBe("▶️ 播放讲解");
  });

  it("with speech speaks every narration in order in zh-CN and stops after the summary", () => {
    vi.useFakeTimers();
    const spoken: { text: string; lang: string }[] = [];
    installSpeech(spoken);
    renderStage();
    expect(screen.queryByTestId("speech-unavailable")).toBeNull();
    fireEvent.click(screen.getByTestId("presentation-play"));
    for (let step = 0; step < 4; step += 1) act(() => vi.advanceTimersByTime(cues[step]!.narration.length * 200 + 10));
    expect(spoken.map((entry) => entry.text)).toEqual(cues.map((cue) => cue.narration));
    expect(new Set(spoken.map((entry) => entry.lang))).toEqual(new Set(["zh-CN"]));
    expect(scene()).toBe(cues[3]!.narration);
    expect(playLabel()).toBe("▶️ 播放讲解");
    expect(screen.queryByTestId("speech-unavailable")).toBeNull();
  });
});

describe("presentation in English", () => {
  afterEach(() => i18next.changeLanguage("zh-CN"));

  it("shows and speaks the English narration with the English voice tag", async () => {
    await i18next.changeLanguage("en-US");
    vi.useFakeTimers();
    const spoken: { text: string; lang: string }[] = [];
    installSpeech(spoken);
    renderStage();
    const english = buildPresentationCues(CONTENT, TITLE, "en-US");
    expect(english[0]!.title).toBe("Scene 1: Architectural background and design intent");
    expect(scene()).toBe(english[0]!.narration);
    fireEvent.click(screen.getByTestId("presentation-play"));
    act(() => vi.advanceTimersByTime(english[0]!.narration.length * 200 + 10));
    expect(spoken.map((entry) => [entry.text, entry.lang])).toEqual([
      [english[0]!.narration, "en-US"],
      [english[1]!.narration, "en-US"],
    ]);
    expect(english[1]!.narration.startsWith("Now let us turn to the key code. Look at the spotlight on the right: in src/sched.ts, lines 2 to 4, ")).toBe(true);
  });
});

describe("closing and plain narration", () => {
  it.each([
    ["Escape on the page", () => fireEvent.keyDown(window, { key: "Escape" }), 1],
    ["Escape inside the stage", () => fireEvent.keyDown(screen.getByTestId("presentation-play"), { key: "Escape" }), 1],
    ["another key", () => fireEvent.keyDown(window, { key: "Enter" }), 0],
  ] as const)("%s closes it %i time(s) and stops any speech", (_name, press, closes) => {
    const spoken: { text: string; lang: string }[] = [];
    installSpeech(spoken);
    const cancel = vi.spyOn(window.speechSynthesis, "cancel");
    const onClose = vi.fn();
    render(<PresentationMode isOpen chapterTitle={TITLE} chapterContent={CONTENT} sourcePath={null} onClose={onClose} />, { wrapper: QueryProvider });
    cancel.mockClear();
    press();
    expect(onClose).toHaveBeenCalledTimes(closes);
    if (closes > 0) expect(cancel).toHaveBeenCalled();
  });

  it("a closed presentation leaves Escape to the page", () => {
    const onClose = vi.fn();
    render(<PresentationMode isOpen={false} chapterTitle={TITLE} chapterContent={CONTENT} sourcePath={null} onClose={onClose} />, { wrapper: QueryProvider });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("shows a title and an opening line with inline code as plain text", () => {
    render(
      <PresentationMode isOpen chapterTitle="Read `drain` first" chapterContent={"`drain` 循环直到队列为空，**然后**返回调用方。\n\n更多。"} sourcePath={null} onClose={() => {}} />,
      { wrapper: QueryProvider },
    );
    expect(scene()).toBe("大家好，今天由我来为大家深度拆解《Read drain first》。drain 循环直到队列为空，然后返回调用方。");
    expect(screen.getByRole("dialog").getAttribute("aria-label")).toBe("Read drain first");
    expect(screen.getByRole("heading", { level: 2 }).querySelector("code")?.textContent).toBe("drain");
  });
});
