// Title bars of the secondary windows, in the interface language the opening view passes down.
// The product name closes every title unchanged; the rest comes from the catalogue.

import { textIn } from "../text/textIn";
import type { RepresentationTier } from "./labels";

const TITLE_SUFFIX = " — Lanternfly";

export function readerWindowTitle(bookTitle: string): string {
  return bookTitle + TITLE_SUFFIX;
}

export function codeWindowTitle(language: string, projectName?: string): string {
  const project = projectName || textIn(language, "windowTitle.codeUntitled", "源码工作台");
  return textIn(language, "windowTitle.code", "{{project}} — 源码浏览", { project }) + TITLE_SUFFIX;
}

export function projectMapWindowTitle(language: string, projectName?: string): string {
  return (projectName || textIn(language, "windowTitle.projectMapUntitled", "项目地图")) + TITLE_SUFFIX;
}

export function representationWindowTitle(language: string, tier: RepresentationTier, projectName: string): string {
  const title =
    tier === "paragraphs"
      ? textIn(language, "windowTitle.paragraphs", "3~5段透视 · {{project}}", { project: projectName })
      : textIn(language, "windowTitle.topics", "核心主题透视 · {{project}}", { project: projectName });
  return title + TITLE_SUFFIX;
}
