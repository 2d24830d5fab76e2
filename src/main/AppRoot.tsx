// The page's entry in every window: one query cache, the theme, and the view the window asks for.
// This is the only module besides MainApp that imports several view areas; each area adds its own
// lazily loaded line below.

import type { QueryClient } from "@tanstack/query-core";
import { lazy, Suspense, useEffect, type ComponentType } from "react";
import { QueryProvider } from "../components/query";
import { followInterfaceLanguage, loadFallbackLanguageWhenIdle } from "../i18n";
import { onLanguageChanged } from "../lib/windows/events";
import { installReporting } from "../lib/reporting";
import { ThemeProvider } from "../styles/theme";
import { useTranslation } from "react-i18next";
import { useWindowTitle } from "../components/hooks/documentTitle";
import { titleOfWindow, windowTitleWords } from "../lib/windows/titles";
import { pickWindowView, titledWindowOf, type WindowView } from "./windowView";

/** A window's view, taking its parsed page parameters (the main window's view takes none). */
type WindowViewComponent = ComponentType<{ params: never }>;

// Each window loads only its own view's chunk.
const VIEW_LOADERS: Record<WindowView["kind"], () => Promise<WindowViewComponent>> = {
  main: () => import("./MainWindow").then((module) => module.MainWindow),
  reader: () => import("../views/reader").then((module) => module.ReaderWindowPage),
  code: () => import("../views/code").then((module) => module.CodeWindow),
  "project-map": () => import("../views/map").then((module) => module.ProjectMapWindow),
  representation: () => import("../views/project").then((module) => module.RepresentationWindow),
};

const loading = new Map<WindowView["kind"], Promise<WindowViewComponent>>();

/**
 * Loads the view of a window once. The page's entry starts it beside the catalogue and renders
 * with the loaded view, so the first render shows the view itself: a view that suspended there
 * would leave the whole window behind its fallback, and React keeps content that replaces a
 * fallback back for at least 300 ms after the fallback showed.
 */
export function loadWindowContent(kind: WindowView["kind"]): Promise<WindowViewComponent> {
  let load = loading.get(kind);
  if (!load) {
    load = VIEW_LOADERS[kind]();
    // A failed load is tried again by the next caller rather than remembered.
    load.catch(() => loading.delete(kind));
    loading.set(kind, load);
  }
  return load;
}

const lazyView = (kind: WindowView["kind"]) => lazy(() => loadWindowContent(kind).then((view) => ({ default: view })));
const LAZY_VIEWS: Record<WindowView["kind"], WindowViewComponent> = {
  main: lazyView("main"),
  reader: lazyView("reader"),
  code: lazyView("code"),
  "project-map": lazyView("project-map"),
  representation: lazyView("representation"),
};

/**
 * The window's view: the one loaded beforehand when given, else loaded on first render. Each kind
 * has its own view; a secondary window never falls back to the main window's, which would run a
 * second book pipeline beside the real one (book runs belong to the main window).
 */
function WindowContent({ view, loaded }: { view: WindowView; loaded?: WindowViewComponent }) {
  const { i18n } = useTranslation();
  // A secondary window named by its page parameters keeps its title in the language shown; the main
  // window and the reader (titled by its book) set their own.
  const titled = view.kind !== "main" && view.kind !== "reader";
  useWindowTitle(titled ? titleOfWindow(windowTitleWords(i18n.language), titledWindowOf(view)) : undefined);
  const View = (loaded ?? LAZY_VIEWS[view.kind]) as ComponentType<{ params?: unknown }>;
  return view.kind === "main" ? <View /> : <View params={view.params} />;
}

export function AppRoot({ search, loaded, queryClient }: { search?: string; loaded?: WindowViewComponent; queryClient?: QueryClient } = {}) {
  // Crash and usage reporting start once per window, whatever the view.
  installReporting();
  useEffect(loadFallbackLanguageWhenIdle, []);
  // A language switched in any window reaches every open window.
  useEffect(() => onLanguageChanged((language) => void followInterfaceLanguage(language)), []);
  const view = pickWindowView(search);
  return (
    <ThemeProvider>
      <QueryProvider client={queryClient}>
        <Suspense fallback={null}>
          <WindowContent view={view} loaded={loaded} />
        </Suspense>
      </QueryProvider>
    </ThemeProvider>
  );
}
