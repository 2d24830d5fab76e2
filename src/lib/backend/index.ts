// backendClient: the only module through which the interface reaches the back end.

export {
  invokeCommand,
  formatInvokeError,
  BackendError,
  UNREADABLE_FAILURE_HINT,
  type BackendErrorKind,
  type CommandArgs,
} from "./invoke";
export { browserMock, resetBrowserMock } from "./browserMock";
export * from "./wrappers";
export { SAMPLE_BOOK_ID, SAMPLE_BOOK_PATH, SAMPLE_SOURCE_PATH, isSampleBook, isSampleProject } from "./sample/sampleIds";
export { resolveSampleLanguage, SAMPLE_LANGUAGES, type SampleLanguage } from "./sample/sampleLanguage";
export { SAMPLE_FILE_PATHS } from "./sample/sampleSources";
export {
  getSampleBookContent,
  sampleBookSummary,
  sampleLoadedBook,
  explainSampleSelection,
  SAMPLE_CHAPTER_IDS,
} from "./sample/sampleContent";
export type { SampleBookContent, SampleExplainRule, SelectionExplanationEntry } from "./sample/sampleTypes";
