// Playing a presentation: each cue's narration is spoken with the web view's speech synthesis and
// the next cue follows when it ends. Without speech synthesis the cues still advance on their
// timestamps, so the walk-through runs silently.

import { useEffect, useRef } from "react";
import type { PresentationCue } from "../../lib/presentation";

/** Speech needs the engine and at least one voice: an engine without voices ends every utterance at once. */
export function speechAvailable(): boolean {
  if (typeof window === "undefined" || !("speechSynthesis" in window) || typeof window.SpeechSynthesisUtterance !== "function") return false;
  try {
    return window.speechSynthesis.getVoices().length > 0;
  } catch {
    return false;
  }
}

export function cancelSpeech(): void {
  if (speechAvailable()) window.speechSynthesis.cancel();
}

function seconds(timestamp: string): number {
  const [minutes, secs] = timestamp.split(":").map(Number);
  return (minutes ?? 0) * 60 + (secs ?? 0);
}

/** How long a cue stays when nothing is spoken: until the next cue's timestamp (at least 3 s). */
export function silentCueDuration(cues: PresentationCue[], index: number): number {
  const current = cues[index];
  const next = cues[index + 1];
  if (!current) return 0;
  if (!next) return 8000;
  return Math.max(3, seconds(next.timestamp) - seconds(current.timestamp)) * 1000;
}

// An utterance that "ends" far sooner than it could be read aloud was not spoken: some engines
// list voices but have no audio output and end every utterance almost at once. Speech runs at
// roughly five characters a second; a tenth of that time is the least a spoken narration takes.
export function plausibleSpeechMs(narration: string, rate: number): number {
  return Math.max(250, (narration.length * 20) / rate);
}

export function usePresentationPlayback(options: {
  open: boolean;
  playing: boolean;
  cues: PresentationCue[];
  index: number;
  rate: number;
  /** The language the narration is written in, for the voice. */
  language: string;
  /** Run on the timeline without speaking. */
  silent: boolean;
  onAdvance: (next: number) => void;
  onStop: () => void;
  /** Speech turned out not to work; the caller switches to silent playback. */
  onSpeechFailed: () => void;
}): void {
  const { open, playing, cues, index, rate, silent, language } = options;
  const handlers = useRef(options);
  handlers.current = options;

  useEffect(() => {
    if (!open || !playing) return;
    const cue = cues[index];
    if (!cue) return;
    const advance = () => {
      if (index + 1 < cues.length) handlers.current.onAdvance(index + 1);
      else handlers.current.onStop();
    };
    if (silent || !speechAvailable()) {
      const timer = setTimeout(advance, silentCueDuration(cues, index) / rate);
      return () => clearTimeout(timer);
    }
    let left = false;
    window.speechSynthesis.cancel();
    const utterance = new SpeechSynthesisUtterance(cue.narration);
    utterance.lang = language;
    utterance.rate = rate;
    const started = performance.now();
    utterance.onend = () => {
      if (left) return;
      if (performance.now() - started < plausibleSpeechMs(cue.narration, rate)) handlers.current.onSpeechFailed();
      else advance();
    };
    utterance.onerror = () => {
      if (!left) handlers.current.onStop();
    };
    window.speechSynthesis.speak(utterance);
    return () => {
      left = true;
      window.speechSynthesis.cancel();
    };
  }, [open, playing, cues, index, rate, silent, language]);

  useEffect(() => {
    if (!open) cancelSpeech();
  }, [open]);
}
