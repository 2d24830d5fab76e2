// The reader's front and back matter for books without merged matter: the pipeline's local
// builder, which writes them from the outline and glossary without a model.

import { buildLocalFrontMatter } from "../pipeline/localFrontMatter";
import type { LocalFrontMatterBuilder } from "./sections";

export const localFrontMatter: LocalFrontMatterBuilder = (outline, glossary, projectName, options) =>
  buildLocalFrontMatter(outline, glossary, projectName, options.techStack, options.readerProfile, options.bookLanguage);
