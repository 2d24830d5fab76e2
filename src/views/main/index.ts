export { NavigationShell, isSidebarShortcut, type MainView, type NavigationShellProps } from "./NavigationShell";
export { runProgressLine, phaseLabel, type ShellRun } from "./runBanner";
export { StatusBanners } from "./StatusBanners";
