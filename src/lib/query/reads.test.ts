import i18next from "i18next";
import { afterEach, describe, expect, it } from "vitest";
import { loadSampleBookContent, SAMPLE_BOOK_PATH, SAMPLE_SOURCE_PATH } from "../backend";
import { bookListRead, bookRead, projectMapForSourceRead, sampleBookSummaryRead, scanRead } from "./reads";

// What each read of the built-in sample answers: the language it was written in.
const languageOf: Record<string, (answer: unknown) => unknown> = {
  book: (answer) => (answer as { meta: { bookLanguage: string } }).meta.bookLanguage,
  map: (answer) => (answer as { language: string }).language,
};

describe("reads the built-in sample answers", () => {
  const saved = i18next.language;
  afterEach(() => {
    (i18next as { language: string | undefined }).language = saved;
  });

  it.each([
    ["book", () => bookRead(SAMPLE_BOOK_PATH, "en-US"), "en-US"],
    ["book", () => bookRead(SAMPLE_BOOK_PATH, "zh-TW"), "zh-TW"],
    ["map", () => projectMapForSourceRead(SAMPLE_SOURCE_PATH, undefined, "ja-JP"), "ja-JP"],
    ["map", () => projectMapForSourceRead("/home/me/app", SAMPLE_BOOK_PATH, "en-US"), "en-US"],
  ] as const)("%s in the language given, which its key holds, whatever the interface's", async (kind, read, language) => {
    (i18next as { language: string | undefined }).language = "ko-KR";
    const { queryKey, queryFn } = read();
    expect(queryKey[1].language).toBe(language);
    expect(languageOf[kind]!(await queryFn())).toBe(language);
  });

  it("the shelf's sample entry in the language given", async () => {
    for (const language of ["en-US", "zh-CN"]) {
      expect((await sampleBookSummaryRead(language).queryFn()).title).toBe((await loadSampleBookContent(language)).bookTitle);
    }
    expect((await loadSampleBookContent("en-US")).bookTitle).not.toBe((await loadSampleBookContent("zh-CN")).bookTitle);
    expect(bookListRead("en-US").queryKey).not.toEqual(bookListRead("zh-CN").queryKey);
  });

  it("keys a real tree's reads without the language, which its answers do not depend on", () => {
    expect(bookRead("/books/b1", "en-US").queryKey).toEqual(bookRead("/books/b1", "zh-CN").queryKey);
    expect(scanRead("/home/me/app", "en-US").queryKey).toEqual(scanRead("/home/me/app", "ja-JP").queryKey);
    expect(scanRead(SAMPLE_SOURCE_PATH, "en-US").queryKey).not.toEqual(scanRead(SAMPLE_SOURCE_PATH, "ja-JP").queryKey);
  });
});
