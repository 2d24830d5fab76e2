// Leading a map's learning steps and modules to the book chapter that explains them. The model's
// map follows the code's architecture, not the outline, so ids are matched exactly first and then
// by increasingly loose comparisons of ids, titles and key files.

import type { ProjectMap, ProjectMapLearningStep, ProjectMapModule } from "../../types";

export interface OutlineChapterRef {
  id: string;
  title: string;
  keyFiles?: readonly string[];
}

const FIXED_SECTION_IDS = new Set(["preface", "prerequisites", "glossary", "about", "overview"]);

export function normalizeMatchKey(text: string): string {
  return text.trim().toLowerCase().replace(/[\s_\-./\\]/g, "");
}

export function stripStepIdPrefix(id: string): string {
  return id
    .replace(/^lp_/i, "")
    .replace(/^step[-_]?/i, "")
    .replace(/^mod[-_]?/i, "")
    .replace(/^chapter[-_]?/i, "")
    .trim();
}

export function fileStem(path: string): string {
  const base = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
}

function cleanPath(path: string): string {
  return path.replace(/\\/g, "/").trim();
}

export function keyFilesMatch(a: string, b: string): boolean {
  const left = cleanPath(a);
  const right = cleanPath(b);
  if (left === right || left.endsWith(`/${right}`) || right.endsWith(`/${left}`)) return true;
  const leftStem = normalizeMatchKey(fileStem(left));
  return leftStem !== "" && leftStem === normalizeMatchKey(fileStem(right));
}

const stemKey = (path: string) => normalizeMatchKey(fileStem(path));

// Loose containment where an empty key on either side never matches.
function containsEither(a: string, b: string): boolean {
  return a !== "" && b !== "" && (a.includes(b) || b.includes(a));
}

function findModule(id: string, modules: readonly ProjectMapModule[]): ProjectMapModule | undefined {
  const exact = modules.find((module) => module.id === id);
  if (exact) return exact;
  const key = normalizeMatchKey(stripStepIdPrefix(id));
  if (key === "") return undefined;
  return modules.find(
    (module) =>
      normalizeMatchKey(module.id) === key ||
      normalizeMatchKey(stripStepIdPrefix(module.id)) === key ||
      normalizeMatchKey(module.title).includes(key) ||
      module.keyFiles.some((file) => stemKey(file) === key),
  );
}

function chapterForModule(module: ProjectMapModule, outline: readonly OutlineChapterRef[]): OutlineChapterRef | undefined {
  const byId = outline.find((chapter) => chapter.id === module.id);
  if (byId) return byId;
  const title = normalizeMatchKey(module.title);
  if (title !== "") {
    const equal = outline.find((chapter) => normalizeMatchKey(chapter.title) === title);
    if (equal) return equal;
    const near = outline.find((chapter) => containsEither(normalizeMatchKey(chapter.title), title));
    if (near) return near;
  }
  if (module.keyFiles.length === 0) return undefined;
  return outline.find((chapter) =>
    (chapter.keyFiles ?? []).some((file) => module.keyFiles.some((own) => keyFilesMatch(file, own))),
  );
}

function chapterForText(text: string, outline: readonly OutlineChapterRef[]): OutlineChapterRef | undefined {
  const key = normalizeMatchKey(text);
  if (key === "") return undefined;
  return (
    outline.find((chapter) => normalizeMatchKey(chapter.id) === key) ??
    outline.find((chapter) => containsEither(normalizeMatchKey(chapter.title), key)) ??
    outline.find((chapter) => (chapter.keyFiles ?? []).some((file) => stemKey(file) === key)) ??
    outline.find((chapter) =>
      (chapter.keyFiles ?? []).some(
        (file) => containsEither(stemKey(file), key) || normalizeMatchKey(cleanPath(file)).includes(key),
      ),
    )
  );
}

export function resolveChapterId(
  id: string,
  outline: readonly OutlineChapterRef[],
  modules: readonly ProjectMapModule[],
  learningPath: readonly ProjectMapLearningStep[],
): string | undefined {
  const chapterIds = new Set(outline.map((chapter) => chapter.id));
  if (chapterIds.has(id) || FIXED_SECTION_IDS.has(id)) return id;
  const step = learningPath.find((candidate) => candidate.id === id);
  if (step?.chapterId && chapterIds.has(step.chapterId)) return step.chapterId;
  const module = findModule(id, modules);
  const viaModule = module ? chapterForModule(module, outline) : undefined;
  if (viaModule) return viaModule.id;
  const viaText = chapterForText(stripStepIdPrefix(id), outline);
  if (viaText) return viaText.id;
  if (step) {
    const title = normalizeMatchKey(step.title);
    if (title === "") return undefined;
    const match =
      outline.find((chapter) => normalizeMatchKey(chapter.title) === title) ??
      outline.find((chapter) => containsEither(normalizeMatchKey(chapter.title), title));
    return match?.id;
  }
  return undefined;
}

export function attachChapterIds(map: ProjectMap, outline: readonly OutlineChapterRef[]): ProjectMap {
  const chapterIds = new Set(outline.map((chapter) => chapter.id));
  const learningPath = map.learningPath.map((step) => {
    if (step.chapterId && chapterIds.has(step.chapterId)) return step;
    const resolved = resolveChapterId(step.chapterId || step.id, outline, map.modules, map.learningPath);
    return resolved ? { ...step, chapterId: resolved } : step;
  });
  return { ...map, learningPath };
}
