// backendClient: the only module through which the interface reaches the back end.

export {
  invokeCommand,
  formatInvokeError,
  BackendError,
  backendErrorCode,
  backendErrorSubject,
  UNREADABLE_FAILURE_HINT,
  readFailureFacts,
  type BackendErrorCode,
  type FailureFacts,
} from "./invoke";
export { failureText } from "./failureWording";
export * from "./wrappers";
export { SAMPLE_BOOK_ID, SAMPLE_BOOK_PATH, SAMPLE_SOURCE_PATH, isSampleBook, isSampleProject } from "./sample/sampleIds";
export { resolveSampleLanguage, SAMPLE_LANGUAGES, type SampleLanguage } from "./sample/sampleLanguage";
export { SAMPLE_FILE_PATHS } from "./sample/sampleSources";
// The sample book's content and the browser mock are not re-exported: they load on first use
// (loadSampleBookContent, loadSampleBookSummary; the mock when the page runs without the shell).
export type { SampleBookContent, SelectionExplanationEntry } from "./sample/sampleTypes";
