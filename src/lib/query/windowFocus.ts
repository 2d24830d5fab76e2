import { focusManager } from "@tanstack/query-core";

/**
 * Counts the window coming to the front as focus for queries that refetch on focus: moving between
 * the app's own windows raises `focus` without always changing the page's visibility.
 */
export function refetchOnWindowFront(): () => void {
  focusManager.setEventListener((focusChanged) => {
    const onChange = () => focusChanged();
    window.addEventListener("focus", onChange);
    window.addEventListener("visibilitychange", onChange);
    return () => {
      window.removeEventListener("focus", onChange);
      window.removeEventListener("visibilitychange", onChange);
    };
  });
  return () => focusManager.setEventListener(() => undefined);
}
