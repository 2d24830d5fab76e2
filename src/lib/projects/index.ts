export { clearRecentProjects, formatRelativeTime, loadRecentProjectsForDialog, recordRecentProject, removeRecentProject } from "./recentProjects";
export { isCloneableUrl, shortCloneAddress } from "./cloneAddress";
export { booksOfProject } from "./projectBooks";
