// The book writing pipeline: outlines, topic outlines, chapters, polish, front matter and runs.

export * from "./chapter";
export * from "./frontMatter";
export * from "./outline";
export * from "./paths";
export * from "./pipelineStore";
export * from "./polish";
export * from "./runs";
export * from "./schemas";
export * from "./state";
export * from "./interrupted";
export * from "./topic";
export { isAbortError } from "./model";
