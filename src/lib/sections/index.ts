export * from "./numerals";
export * from "./sections";
export * from "./readingPosition";
export * from "./bookTitle";
