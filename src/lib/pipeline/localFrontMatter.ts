// The preface and appendices built from the outline and glossary with fixed texts, without a
// model: the pipeline's fallback when the model's front matter fails, and the reader's matter for
// books that have none stored. Kept apart from the model call so that the reader does not load
// the model client.

import { languageProfile } from "../generation/languageProfiles";
import { normalizeBookLanguage } from "../generation/settings";
import type { BookGlossary, BookOutline } from "../../types";
import { GLOSSARY_TEXTS, PREREQUISITES_TEXTS } from "./frontMatterTexts";
import type { FrontMatter } from "./schemas";

const ABOUT_SUMMARY_CHARS = 180;

const BEGINNER_LABELS = new Set(["beginner", "小白", "初心者", "초보자"]);
const MAINTAINER_LABELS = new Set(["maintainer", "维护者", "維護者", "メンテナー", "관리자"]);

export function buildPrerequisitesAppendix(
  outline: BookOutline,
  techStack: readonly string[] = [],
  readerProfile = "experienced",
  bookLanguage = "zh-CN",
): string {
  const texts = PREREQUISITES_TEXTS[normalizeBookLanguage(bookLanguage)];
  const stack = techStack.length > 0 ? techStack.join(texts.listDelimiter) : texts.defaultStack;
  const hint = BEGINNER_LABELS.has(readerProfile)
    ? texts.depthHints.beginner
    : MAINTAINER_LABELS.has(readerProfile)
      ? texts.depthHints.maintainer
      : texts.depthHints.experienced;
  return [
    texts.header,
    "",
    texts.lead(outline.bookTitle),
    "",
    texts.techBackgroundHeader,
    "",
    texts.techInvolved(stack),
    "",
    outline.summary,
    "",
    texts.howToReadHeader,
    "",
    hint,
    "",
    texts.bulletInference,
    texts.bulletSourceRef,
    texts.bulletGlossary,
    "",
    texts.footerNote,
  ].join("\n");
}

function titleBeforeColon(title: string): string {
  const head = title.split(/[:：]/)[0]?.trim() ?? "";
  return head === "" ? title : head;
}

export function buildGlossaryAppendix(outline: BookOutline, glossary: BookGlossary, bookLanguage = "zh-CN"): string {
  const texts = GLOSSARY_TEXTS[normalizeBookLanguage(bookLanguage)];
  const entries: string[][] = [];
  if (glossary.terms.length > 0) {
    for (const term of glossary.terms) {
      const lines = [`### ${term.term}`];
      if (term.aliases && term.aliases.length > 0) lines.push("", `*${texts.aliasPrefix}${term.aliases.join(texts.listDelimiter)}*`);
      lines.push("", texts.definition, "", term.definition);
      const plain = (term.plainExplanation ?? "").trim();
      if (plain !== "") lines.push("", texts.plainExplanation, "", plain);
      const first = outline.chapters.find((chapter) => chapter.id === term.firstChapterId);
      if (first) lines.push("", texts.firstAppear(first.order, first.title));
      entries.push(lines);
    }
  } else {
    for (const chapter of outline.chapters) {
      const lines = [`### ${titleBeforeColon(chapter.title)}`, "", texts.coreRole, "", chapter.summary];
      if (chapter.keyFiles.length > 0) lines.push("", texts.sourceSlices, "", ...chapter.keyFiles.map((file) => `- \`${file}\``));
      lines.push("", texts.deepDive(chapter.order, chapter.title));
      entries.push(lines);
    }
  }
  const body = entries.map((lines) => lines.join("\n")).join("\n\n---\n\n");
  return [texts.header, "", texts.intro, "", body].join("\n");
}

export function buildLocalFrontMatter(
  outline: BookOutline,
  glossary: BookGlossary,
  projectName: string,
  techStack: readonly string[] = [],
  readerProfile = "experienced",
  bookLanguage = "zh-CN",
): FrontMatter {
  const profile = languageProfile(bookLanguage);
  const prefaceMd = [
    profile.prefaceDisclaimer,
    "",
    `# ${outline.bookTitle}`,
    "",
    outline.summary,
    "",
    profile.howToUseHeader,
    "",
    profile.howToUseContent,
  ].join("\n");
  return {
    prefaceMd,
    prerequisitesAppendixMd: buildPrerequisitesAppendix(outline, techStack, readerProfile, bookLanguage),
    readingPath: outline.chapters.map((chapter) => chapter.id),
    glossaryAppendixMd: buildGlossaryAppendix(outline, glossary, bookLanguage),
    aboutProjectMd: `${profile.aboutProjectHeader(projectName)}\n\n${projectName}: ${outline.summary.slice(0, ABOUT_SUMMARY_CHARS)}`,
  };
}
