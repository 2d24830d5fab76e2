// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ProjectMap, ProjectMapLearningStep, ProjectMapModule } from "../../types";
import {
  attachChapterIds,
  fileStem,
  keyFilesMatch,
  normalizeMatchKey,
  resolveChapterId,
  stripStepIdPrefix,
  type OutlineChapterRef,
} from "./chapterLinks";

function mod(id: string, title: string, keyFiles: string[] = []): ProjectMapModule {
  return { id, title, summary: "", coreFocus: "", keyFiles, dependsOn: [], order: 1 };
}

function step(id: string, title: string, chapterId?: string): ProjectMapLearningStep {
  return { id, title, kind: "module", ...(chapterId ? { chapterId } : {}) };
}

describe("match keys", () => {
  it.each([
    ["  Event_Loop-core.v2/x\\y ", "eventloopcorev2xy"],
    ["调度 器", "调度器"],
    ["...", ""],
  ])("normalizeMatchKey(%j) is %j", (text, expected) => {
    expect(normalizeMatchKey(text)).toBe(expected);
  });

  it.each([
    ["lp_step-03", "03"],
    ["step_3", "3"],
    ["Step3", "3"],
    ["mod-scheduler", "scheduler"],
    ["chapter-02", "02"],
    ["lp_mod_chapter_x", "x"],
    ["steps", "s"],
    ["mod", ""],
    ["core", "core"],
  ])("stripStepIdPrefix(%j) is %j", (id, expected) => {
    expect(stripStepIdPrefix(id)).toBe(expected);
  });

  it.each([
    ["src/sched/scheduler.rs", "scheduler"],
    ["src\\a\\b.test.ts", "b.test"],
    [".env", ".env"],
    ["Makefile", "Makefile"],
  ])("fileStem(%j) is %j", (path, expected) => {
    expect(fileStem(path)).toBe(expected);
  });

  it.each([
    ["src/a.rs", "src/a.rs", true],
    ["a.rs", "src\\a.rs", true],
    ["lib/scheduler.ts", "src/sched/scheduler.rs", true],
    ["src/a.rs", "src/b.rs", false],
    ["src/...", "x/...", false],
  ])("key files %j and %j match: %j", (a, b, expected) => {
    expect(keyFilesMatch(a, b)).toBe(expected);
  });
});

describe("chapter resolution", () => {
  const outline: OutlineChapterRef[] = [
    { id: "ch-01", title: "1. Overview", keyFiles: ["README.md"] },
    { id: "ch-02", title: "2. Reactivity", keyFiles: ["src/reactive.ts"] },
    { id: "ch-03", title: "3. Scheduling", keyFiles: ["src/runtime/queue.ts"] },
    { id: "ch-04", title: "Rendering", keyFiles: ["src/sched/scheduler.rs"] },
  ];
  const modules = [
    mod("mod-scheduler", "Task runner", ["src/sched/scheduler.rs"]),
    mod("mod-reactivity", "Reactivity"),
    mod("mod-misc", "..."),
  ];
  const steps = [
    step("lp_step_3", "Queue"),
    step("step-kept", "Anything", "ch-02"),
    step("step-stale", "Rendering pipeline", "ch-9"),
    step("step-dots", "..."),
  ];

  it.each([
    { name: "an exact chapter id", id: "ch-03", expected: "ch-03" },
    { name: "a fixed section without such a chapter", id: "glossary", expected: "glossary" },
    { name: "the overview section", id: "overview", expected: "overview" },
    { name: "a step's own chapter id", id: "step-kept", expected: "ch-02" },
    { name: "a module by title", id: "mod-reactivity", expected: "ch-02" },
    { name: "a module by key file when no title matches", id: "mod-scheduler", expected: "ch-04" },
    { name: "a stripped step id as text", id: "lp_step_3", expected: "ch-03" },
    { name: "a stale chapter id by the step's title", id: "step-stale", expected: "ch-04" },
    { name: "a title that normalises to nothing", id: "step-dots", expected: undefined },
    { name: "a module whose title normalises to nothing", id: "mod-misc", expected: undefined },
    { name: "an unknown id", id: "zzz", expected: undefined },
  ])("$name", ({ id, expected }) => {
    expect(resolveChapterId(id, outline, modules, steps)).toBe(expected);
  });

  it("attaches chapter ids to steps, keeping valid ones and resolving stale ones again", () => {
    const map = {
      modules,
      learningPath: [
        step("step-kept", "x", "ch-02"),
        step("step-renamed", "x", "Scheduling"),
        step("step-stale", "Rendering pipeline", "ch-9"),
        step("mod-scheduler", "y"),
        step("zzz", "..."),
      ],
    } as unknown as ProjectMap;
    const linked = attachChapterIds(map, outline);
    // A stale id is looked up again from that id, not from the step, and stays when nothing fits.
    expect(linked.learningPath.map((s) => s.chapterId)).toEqual(["ch-02", "ch-03", "ch-9", "ch-04", undefined]);
    expect(linked.modules).toBe(modules);
  });
});
