// The preface and appendices of a whole book. The model writes them; when it cannot (an error, a
// cancellation, an answer that does not fit), the local front matter is built from the outline
// and glossary with fixed texts, so finishing a book never depends on this step.

import { MODEL_PURPOSES } from "../ai/config";
import { appendPromptVersion, extractPromptSection, fillTemplate, loadPromptTemplate, PROMPT_VERSIONS } from "../ai/prompts";
import type { ModelFactory } from "../ai/resolveModel";
import { generateStructured } from "../ai/structured";
import { languageProfile } from "../generation/languageProfiles";
import { isBookLanguage } from "../generation/settings";
import { GLOSSARY_TEXTS } from "./frontMatterTexts";
import type { BookGlossary, BookOutline } from "../../types";
import { buildLocalFrontMatter } from "./localFrontMatter";
import { pipelineModel, type PipelineModelOptions } from "./model";
import { frontMatterSchema, type FrontMatter } from "./schemas";

export type { FrontMatter } from "./schemas";
export { buildGlossaryAppendix, buildLocalFrontMatter, buildPrerequisitesAppendix } from "./localFrontMatter";

const FRONT_MATTER_TEMPERATURE = 0.3;

interface FrontMatterArgs extends PipelineModelOptions {
  projectName: string;
  outline: BookOutline;
  glossary: BookGlossary;
  readerProfile: string;
  bookLanguage?: string;
  techStack: readonly string[];
  sourceHash?: string;
  signal?: AbortSignal;
  provider?: ModelFactory;
}

/** The values of the front-matter prompt, from the book's outline and settings. */
export function frontMatterPromptValues(args: FrontMatterArgs): Record<string, string> {
  const profile = languageProfile(args.bookLanguage ?? "zh-CN");
  return {
    bookTitle: args.outline.bookTitle,
    projectName: args.projectName,
    sourceHash: args.sourceHash || "unknown",
    chapterSummaries: args.outline.chapters
      .map((chapter) => `- ${chapter.id}: ${profile.chapterLabel(chapter.order, chapter.title)} — ${chapter.summary}`)
      .join("\n"),
    outputLanguageName: profile.outputLanguageName,
    glossaryJson: JSON.stringify(args.glossary, null, 2),
    readerProfile: profile.readerProfileLabel(args.readerProfile),
    techStack: args.techStack.length > 0 ? args.techStack.join(profile.listDelimiter) : profile.unknownText,
  };
}

/** The front-matter system prompt of a book language, its quoted labels in that language. */
export function frontMatterSystemPrompt(template: string, language: string): string {
  const profile = languageProfile(language);
  const glossaryTexts = GLOSSARY_TEXTS[isBookLanguage(language) ? language : "zh-CN"];
  return appendPromptVersion(
    fillTemplate(extractPromptSection(template, "System Prompt"), {
      languageDirective: profile.languageDirective,
      prefaceDisclaimer: profile.prefaceDisclaimer,
      prerequisitesHeader: profile.prerequisitesHeader,
      glossaryHeader: profile.glossaryHeader,
      definitionLabel: glossaryTexts.definition,
      plainExplanationLabel: glossaryTexts.plainExplanation,
      firstAppearedLabel: profile.firstAppearedLabel,
    }),
    PROMPT_VERSIONS.frontmatter,
  );
}

export async function generateFrontMatter(args: FrontMatterArgs): Promise<FrontMatter> {
  const language = args.bookLanguage ?? "zh-CN";
  try {
    const template = await loadPromptTemplate("book-frontmatter");
    const system = frontMatterSystemPrompt(template, language);
    const prompt = fillTemplate(extractPromptSection(template, "User Prompt"), frontMatterPromptValues(args));
    const provider = args.provider ?? (await pipelineModel(args));
    return await generateStructured({
      model: provider(MODEL_PURPOSES.analysis),
      schema: frontMatterSchema,
      system,
      prompt,
      temperature: FRONT_MATTER_TEMPERATURE,
      abortSignal: args.signal,
    });
  } catch (error) {
    console.warn("Front matter from the model failed; using the local front matter:", error);
    return buildLocalFrontMatter(args.outline, args.glossary, args.projectName, args.techStack, args.readerProfile, language);
  }
}
