export * from "./answerSchema";
export * from "./chapterLinks";
export * from "./diagrams";
export * from "./display";
export * from "./generate";
export * from "./symbolSpan";
export * from "./translate";
