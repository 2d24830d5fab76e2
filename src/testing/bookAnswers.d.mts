// Types of bookAnswers.mjs.
import type { RecordedRequest, ScriptedAnswer } from "./modelServer.mjs";

export type BookStep = "outline" | "chapter" | "repair" | "polish" | "frontmatter" | "projectMap" | "brief" | "paragraphs" | "topics" | "followUp";
export function bookStepOf(request: RecordedRequest): BookStep;
export function userPromptOf(request: RecordedRequest): string;
export function representationAnswer(step: BookStep, request: RecordedRequest): object | undefined;
export function chapterText(label: string, citations: string[]): string;
export const FRONT_MATTER_ANSWER: {
  prefaceMd: string;
  prerequisitesAppendixMd: string;
  readingPath: string[];
  glossaryAppendixMd: string;
  aboutProjectMd: string;
};
export function bookResponder(options?: {
  citations?: string[];
  frontMatter?: typeof FRONT_MATTER_ANSWER;
}): (request: RecordedRequest) => ScriptedAnswer | undefined;
