// What raw HTML in a chapter may become: the sanitiser's GitHub-like default subset (no scripts,
// frames, forms, styles, event handlers or script URLs) plus exactly the placeholder span that
// marks an inference.

import { defaultSchema, type Options } from "rehype-sanitize";

export const chapterSanitizeSchema: Options = {
  ...defaultSchema,
  attributes: {
    ...defaultSchema.attributes,
    span: [...(defaultSchema.attributes?.span ?? []), ["dataInference", "true"]],
  },
};
