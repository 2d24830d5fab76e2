// Title bars of the windows, in the interface language the opening view passes down. The product
// name closes every secondary window's title unchanged; the rest comes from the catalogue. The
// words are gathered once per language (`windowTitleWords`) so that the first-frame script, which
// runs before the catalogue loads, can title a window from words the build put in.

import { textIn } from "../text/textIn";
import type { RepresentationTier } from "./labels";
import { TITLE_SUFFIX, titleOfWindow, type WindowTitleWords } from "./windowTitleOf";

export { titleOfWindow, type TitledWindow, type WindowTitleWords } from "./windowTitleOf";

export function windowTitleWords(language: string): WindowTitleWords {
  return {
    main: textIn(language, "windowTitle.main", "AI 帮你写代码，Lanternfly 帮你读懂代码"),
    code: textIn(language, "windowTitle.code", "{{project}} — 源码浏览", { project: "{{project}}" }),
    codeUntitled: textIn(language, "windowTitle.codeUntitled", "源码工作台"),
    projectMapUntitled: textIn(language, "windowTitle.projectMapUntitled", "项目地图"),
    paragraphs: textIn(language, "windowTitle.paragraphs", "3~5段透视 · {{project}}", { project: "{{project}}" }),
    topics: textIn(language, "windowTitle.topics", "核心主题透视 · {{project}}", { project: "{{project}}" }),
  };
}

export function readerWindowTitle(bookTitle: string): string {
  return bookTitle + TITLE_SUFFIX;
}

export function codeWindowTitle(language: string, projectName?: string): string {
  return titleOfWindow(windowTitleWords(language), { kind: "code", projectName });
}

export function projectMapWindowTitle(language: string, projectName?: string): string {
  return titleOfWindow(windowTitleWords(language), { kind: "project-map", projectName });
}

export function representationWindowTitle(language: string, tier: RepresentationTier, projectName: string): string {
  return titleOfWindow(windowTitleWords(language), { kind: "representation", tier, projectName });
}
