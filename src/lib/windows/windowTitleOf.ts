// A window's title from the words of one language. Free of the catalogue, so the first-frame
// script can title a window before any module has loaded.

import type { RepresentationTier } from "./labels";

export const TITLE_SUFFIX = " — Lanternfly";

/** The catalogue's words of the window titles in one language, `{{project}}` left to fill. */
export interface WindowTitleWords {
  main: string;
  code: string;
  codeUntitled: string;
  projectMapUntitled: string;
  paragraphs: string;
  topics: string;
}

const withProject = (template: string, project: string) => template.split("{{project}}").join(project);

/** What a window is, as far as its title goes: the page parameters that name it. */
export type TitledWindow =
  | { kind: "main" }
  | { kind: "reader"; bookTitle?: string }
  | { kind: "code"; projectName?: string }
  | { kind: "project-map"; projectName?: string }
  | { kind: "representation"; tier: RepresentationTier; projectName: string };

/** A window's title from the words of one language; a reader whose book is not read yet is titled by the product name. */
export function titleOfWindow(words: WindowTitleWords, window: TitledWindow): string {
  switch (window.kind) {
    case "main":
      return words.main;
    case "reader":
      return window.bookTitle ? window.bookTitle + TITLE_SUFFIX : "Lanternfly";
    case "code":
      return withProject(words.code, window.projectName || words.codeUntitled) + TITLE_SUFFIX;
    case "project-map":
      return (window.projectName || words.projectMapUntitled) + TITLE_SUFFIX;
    case "representation":
      return withProject(window.tier === "paragraphs" ? words.paragraphs : words.topics, window.projectName) + TITLE_SUFFIX;
  }
}

