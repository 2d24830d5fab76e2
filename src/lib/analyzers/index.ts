// Local analysis of a scanned project: the first three representations without the model.
export * from "./types";
export { isNoiseSourceFile, pickExistingFile, exportedSymbolsByFile, matchListedFile, fileName } from "./files";
export { parsePackageJson, parseCargoToml, parseReadme } from "./projectFiles";
export { detectProjectArchetype, keywordArchetype, archetypeProfile, DESKTOP_SHELL_KEYWORD } from "./archetypes";
export { extractProjectBrief, classifyDirectoryLayers } from "./brief";
export { generateAdaptiveParagraphs, GENERIC_PARAGRAPH_TITLES } from "./paragraphs";
export { generateProjectTopics, topicChapterCount } from "./topics";
