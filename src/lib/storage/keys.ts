// Every key the front end keeps in the web view's storage. All windows show the same origin, so
// they all see the same values.

/** local: "light" or "dark". */
export const THEME_KEY = "lanternfly-theme";
/** local: one of the ten interface language codes. */
export const UI_LANGUAGE_KEY = "lnf_ui_language";
/** local: "true" or "false". */
export const SIDEBAR_COLLAPSED_KEY = "lnf_sidebar_collapsed";
/** local: "true" once the onboarding was finished or skipped. */
export const ONBOARDING_COMPLETED_KEY = "lnf_onboarding_completed_v1";
/** session: "true" once the data-directory reminder was dismissed. */
export const DATA_DIR_REMINDER_DISMISSED_KEY = "lanternfly:dismissed_data_dir_reminder";
/** local: the code workspace's drawer width in pixels. */
export const CODE_DRAWER_WIDTH_KEY = "lanternfly-code-drawer-width";
/** local: JSON list of RecentProject. */
export const RECENT_PROJECTS_KEY = "lanternfly-recent-projects";
/** local: the main window's first render at the last start (build, language, inputs, markup). */
export const FIRST_FRAME_KEY = "lnf_first_frame_v1";
/** local: the last parent folder chosen for cloning. */
export const GIT_CLONE_PARENT_KEY = "lanternfly-git-clone-parent";
/** local: JSON list of repository addresses. */
export const GIT_CLONE_RECENTS_KEY = "lanternfly-git-clone-recents";
/** local: JSON list of FourLayerExplainRecord. */
export const FOUR_LAYER_EXPLAIN_CACHE_KEY = "lanternfly-four-layer-explain-v1";
/** local: JSON list of SelectionExplanation. */
export const AI_EXPLAIN_CACHE_KEY = "lanternfly-ai-explain-v1";

const READING_POSITION_PREFIX = "lanternfly:reading:";
const LEARNING_PROGRESS_PREFIX = "lanternfly-learning-progress-";
const REPRESENTATION_CACHE_PREFIX = "lanternfly_rep_v4_";

/** local: JSON ReadingPosition of one book. */
export function readingPositionKey(bookId: string): string {
  return READING_POSITION_PREFIX + bookId;
}

/** local: JSON list of the section ids opened in one book. */
export function readSectionsKey(bookId: string): string {
  return READING_POSITION_PREFIX + bookId + ":read";
}

/** local: JSON LearningProgress of one book. */
export function learningProgressKey(bookId: string): string {
  return LEARNING_PROGRESS_PREFIX + bookId;
}

/** The part of a representation cache key shared by every source hash of one source tree. */
export function representationCachePrefix(sourcePath: string): string {
  return REPRESENTATION_CACHE_PREFIX + sourcePath.replace(/\\/g, "/") + "_";
}

/** local: JSON RepresentationCache of one source tree at one source hash ("latest" without one). */
export function representationCacheKey(sourcePath: string, sourceHash?: string | null): string {
  const hash = typeof sourceHash === "string" && sourceHash !== "" ? sourceHash : "latest";
  return representationCachePrefix(sourcePath) + hash;
}
