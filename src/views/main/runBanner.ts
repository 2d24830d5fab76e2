import type { TFunction } from "i18next";

/** What the shell's progress banner needs to know about the active book run. */
export interface ShellRun {
  kind: "full" | "incremental";
  bookTitle: string;
  progress?: {
    completed: number;
    total: number;
    phase: string;
    currentChapter?: { order: number; title: string };
  };
}

const KNOWN_PHASES = new Set(["writing", "adjacentPolish", "bookPolish", "scan", "architecture", "done", "failed", "cancelled"]);

function phaseLabel(t: TFunction, phase: string): string {
  return KNOWN_PHASES.has(phase) ? t(`pipeline.phases.${phase}`, phase) : phase;
}

/** The banner's progress line: counts, phase and the chapter in hand, or a running line without a total. */
export function runProgressLine(t: TFunction, run: ShellRun): string {
  const progress = run.progress;
  if (progress && progress.total > 0) {
    let line = `${progress.completed}/${progress.total} ${t("common.chapters", "章")} · ${phaseLabel(t, progress.phase)}`;
    if (progress.currentChapter) {
      line += ` · ${t("chapterPreview.chapterTitle", {
        defaultValue: "第 {{order}} 章 · {{title}}",
        order: progress.currentChapter.order,
        title: progress.currentChapter.title,
      })}`;
    }
    return line;
  }
  return run.kind === "incremental"
    ? t("pipeline.incrementalRunning", { defaultValue: "正在增量更新《{{title}}》", title: run.bookTitle })
    : t("pipeline.fullRunning", { defaultValue: "正在生成《{{title}}》", title: run.bookTitle });
}
