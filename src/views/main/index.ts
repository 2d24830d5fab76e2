export { NavigationShell, isSidebarShortcut, type MainView } from "./NavigationShell";
export { runProgressLine, type ShellRun } from "./runBanner";
export { StatusBanners } from "./StatusBanners";
