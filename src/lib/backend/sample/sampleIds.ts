// The built-in sample book and sample project are recognised by their exact identifiers only: a
// user's own checkout that happens to be called "vue3-core" is a real project, not the sample.

export const SAMPLE_BOOK_ID = "official-sample-vue3-core";
export const SAMPLE_BOOK_PATH = "official-samples/vue3-core-analysis";
export const SAMPLE_SOURCE_PATH = "sample-projects/vue3-core";

export function isSampleBook(value: string | null | undefined): boolean {
  if (typeof value !== "string") return false;
  const trimmed = value.trim();
  return trimmed === SAMPLE_BOOK_ID || trimmed === SAMPLE_BOOK_PATH;
}

export function isSampleProject(value: string | null | undefined): boolean {
  if (typeof value !== "string") return false;
  return value.trim() === SAMPLE_SOURCE_PATH;
}

/** True for the sample project or for the sample book standing in for it. */
export function isSampleTarget(value: string | null | undefined): boolean {
  return isSampleProject(value) || isSampleBook(value);
}
