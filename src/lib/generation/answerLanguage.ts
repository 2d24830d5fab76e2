// The language a model is asked to answer in. The prompts are written in Simplified Chinese, so that
// language needs no more than the prompt's own wording; any other is named in the instructions and
// once more, in its own words, after them.

import { languageProfile } from "./languageProfiles";
import { normalizeBookLanguage, type BookLanguage } from "./settings";

export interface AnswerLanguage {
  language: BookLanguage;
  /** How a prompt's instructions name it: "中文" for Simplified Chinese, else the profile's name. */
  name: string;
}

/** The answer language for a book or interface language tag; Simplified Chinese when absent. */
export function answerLanguage(requested?: string): AnswerLanguage {
  const language = normalizeBookLanguage(requested || "zh-CN");
  return { language, name: language === "zh-CN" ? "中文" : languageProfile(language).outputLanguageName };
}

export function isPromptLanguage(answer: AnswerLanguage): boolean {
  return answer.language === "zh-CN";
}

/** The system prompt followed by the language's own directive, unless it is the prompts' language. */
export function withLanguageDirective(system: string, answer: AnswerLanguage): string {
  return isPromptLanguage(answer) ? system : `${system}\n\n${languageProfile(answer.language).languageDirective}`;
}
