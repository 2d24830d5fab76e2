// The reader's front and back matter for books without merged matter: the pipeline's local
// builder, which writes them from the outline and glossary without a model. A stored outline may
// lack texts or lists the builder reads (an older or hand-edited book); they count as empty, so
// the reader shows the book instead of failing on it.

import { buildLocalFrontMatter } from "../pipeline/localFrontMatter";
import type { BookGlossary, BookOutline } from "../../types";
import type { LocalFrontMatterBuilder } from "./sections";

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function completeOutline(outline: BookOutline): BookOutline {
  return {
    ...outline,
    bookTitle: text(outline.bookTitle),
    summary: text(outline.summary),
    chapters: list<BookOutline["chapters"][number]>(outline.chapters).map((chapter) => ({
      ...chapter,
      title: text(chapter.title),
      summary: text(chapter.summary),
      keyFiles: list<string>(chapter.keyFiles).filter((file) => typeof file === "string"),
    })),
  };
}

export const localFrontMatter: LocalFrontMatterBuilder = (outline, glossary, projectName, options) =>
  buildLocalFrontMatter(
    completeOutline(outline),
    { ...glossary, terms: list<BookGlossary["terms"][number]>(glossary?.terms) },
    projectName,
    options.techStack,
    options.readerProfile,
    options.bookLanguage,
  );
