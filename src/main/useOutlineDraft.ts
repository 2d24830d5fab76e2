// The outline being planned in the main window: one planning at a time (a newer one or a cancel
// supersedes it), the draft it leaves for review, and saving that draft as a book.

import { useCallback, useRef, useState } from "react";
import { formatLlmError } from "../lib/ai/errors";
import type { DraftBook } from "../lib/pipeline";
import { liveText, type LiveText } from "../i18n/liveText";

const loadPipeline = () => import("../lib/pipeline");

type OutlinePhase = "architecture" | "failed" | null;

export interface OutlinePlanning {
  /** The phase shown while planning; an outline without one keeps the phase shown before. */
  startPhase?: "architecture";
  /** Throws with the text to show when no model key is configured. */
  requireApiKey: () => Promise<void>;
  plan: (signal: AbortSignal) => Promise<DraftBook>;
  /** The notice once the draft is ready for review. */
  ready: LiveText;
  onStart: () => void;
  onSuccess: (draft: DraftBook) => void;
  onFailure: (message: string) => void;
}

interface OutlineMessages {
  /** Clears the window's error and notice when a planning starts. */
  clear: () => void;
  /** A failed planning or save: the model client's text, and what was thrown (a command's failure is worded from it). */
  error: (message: string, cause: unknown) => void;
  notice: (text: LiveText) => void;
}

export function useOutlineDraft(messages: OutlineMessages) {
  const [draft, setDraft] = useState<DraftBook | null>(null);
  const [generating, setGenerating] = useState(false);
  const [phase, setPhase] = useState<OutlinePhase>(null);
  const [saving, setSaving] = useState(false);
  const running = useRef<AbortController | null>(null);
  const said = useRef(messages);
  said.current = messages;

  const plan = useCallback(async (planning: OutlinePlanning) => {
    const controller = new AbortController();
    running.current?.abort();
    running.current = controller;
    setGenerating(true);
    if (planning.startPhase) setPhase(planning.startPhase);
    said.current.clear();
    planning.onStart();
    const { isAbortError } = await loadPipeline();
    try {
      await planning.requireApiKey();
      const next = await planning.plan(controller.signal);
      if (controller.signal.aborted) return;
      planning.onSuccess(next);
      setDraft(next);
      said.current.notice(planning.ready);
      setPhase(null);
    } catch (cause) {
      if (controller.signal.aborted || isAbortError(cause)) {
        said.current.notice(liveText("app.outlineCancelled", "已取消大纲生成"));
      } else {
        const message = formatLlmError(cause);
        said.current.error(message, cause);
        setPhase("failed");
        planning.onFailure(message);
      }
    } finally {
      if (running.current === controller) {
        running.current = null;
        setGenerating(false);
      }
    }
  }, []);

  const cancel = useCallback(() => {
    running.current?.abort();
    running.current = null;
    setGenerating(false);
    setPhase(null);
  }, []);

  /** Saves the draft through `store`; true once it is saved (the draft is then gone). */
  const confirm = useCallback(
    async (store: (draft: DraftBook) => Promise<void>): Promise<boolean> => {
      if (!draft) return false;
      setSaving(true);
      try {
        await store(draft);
        setDraft(null);
        return true;
      } catch (cause) {
        said.current.error(formatLlmError(cause), cause);
        return false;
      } finally {
        setSaving(false);
      }
    },
    [draft],
  );

  return { draft, setDraft, generating, phase, saving, plan, cancel, confirm };
}
