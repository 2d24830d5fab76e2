export {
  clearRecentProjects,
  formatRelativeTime,
  lastPathComponent,
  loadRecentProjectsForDialog,
  recentProjectsFromBooks,
  recordRecentProject,
  removeRecentProject,
} from "./recentProjects";
export { isCloneableUrl, shortCloneAddress } from "./cloneAddress";
export { booksOfProject, normalizeProjectPath } from "./projectBooks";
