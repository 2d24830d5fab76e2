import { describe, expect, it } from "vitest";
import type { LoadedBook } from "../../types";
import { readerBookTitle } from "./bookTitle";

const book = (title: unknown) => ({ meta: { title } }) as unknown as Pick<LoadedBook, "meta">;

describe("the title the reader calls a book by", () => {
  it.each([
    ["the outline's title first", book("元数据"), { bookTitle: "大纲书名" }, "大纲书名"],
    ["the metadata's when the outline has none", book("Redis 内核"), { bookTitle: "" }, "Redis 内核"],
    ["the metadata's when the outline's is blank", book("Redis 内核"), { bookTitle: "  " }, "Redis 内核"],
    ["the metadata's without an outline", book("Redis 内核"), null, "Redis 内核"],
    ["the untitled wording when neither has one", book(""), { bookTitle: "" }, "源码解读"],
    ["the untitled wording for metadata without a text title", book(42), undefined, "源码解读"],
    ["a title without the blanks around it", book(""), { bookTitle: "  Tokio  " }, "Tokio"],
  ] as const)("%s", (_name, loaded, outline, expected) => {
    expect(readerBookTitle(loaded, outline, "源码解读")).toBe(expected);
  });

  it("a book without metadata falls back to the outline, then the untitled wording", () => {
    expect(readerBookTitle({ meta: null } as unknown as Pick<LoadedBook, "meta">, { bookTitle: "书" }, "x")).toBe("书");
    expect(readerBookTitle({ meta: null } as unknown as Pick<LoadedBook, "meta">, null, "x")).toBe("x");
  });
});
