// The page's entry in every window: one query cache, the theme, and the view the window asks for.
// This is the only module besides MainApp that imports several view areas; each area adds its own
// lazily loaded line below.

import { lazy, Suspense, useEffect, type ComponentType } from "react";
import { QueryProvider } from "../components/query";
import { loadFallbackLanguageWhenIdle } from "../i18n";
import { installReporting } from "../lib/reporting";
import { ThemeProvider } from "../styles/theme";
import { pickWindowView, type WindowView } from "./windowView";

// Each window loads only its own view's chunk; the page's entry starts that load while the
// catalogue loads (preloadWindowContent), and lazy() then finds the same module promise.
const VIEW_LOADERS = {
  main: () => import("./MainWindow").then((module) => ({ default: module.MainWindow })),
  reader: () => import("../views/reader").then((module) => ({ default: module.ReaderWindowPage })),
  code: () => import("../views/code").then((module) => ({ default: module.CodeWindow })),
  "project-map": () => import("../views/map").then((module) => ({ default: module.ProjectMapWindow })),
  representation: () => import("../views/project").then((module) => ({ default: module.RepresentationWindow })),
};

const MainWindow = lazy(VIEW_LOADERS.main);
const ReaderWindowPage = lazy(VIEW_LOADERS.reader);
const CodeWindow = lazy(VIEW_LOADERS.code);
const ProjectMapWindow = lazy(VIEW_LOADERS["project-map"]);
const RepresentationWindow = lazy(VIEW_LOADERS.representation);

/** Starts loading the chunk of the window's view, so it arrives together with the catalogue. */
export function preloadWindowContent(view: WindowView): void {
  const load: () => Promise<unknown> = VIEW_LOADERS[view.kind];
  load().catch(() => undefined);
}

type SecondaryKind = Exclude<WindowView["kind"], "main">;

/**
 * The secondary windows' views, each taking its parsed page parameters as `params`. A kind without
 * an entry renders an empty window rather than a second main window, which would run its own book
 * pipeline beside the real one.
 */
const SECONDARY_VIEWS: Partial<Record<SecondaryKind, ComponentType<{ params: never }>>> = {
  reader: ReaderWindowPage,
  "project-map": ProjectMapWindow,
  representation: RepresentationWindow,
  code: CodeWindow,
};

export function WindowContent({ view }: { view: WindowView }) {
  // Book runs belong to the main window; other windows ask it for one through an event.
  if (view.kind === "main") return <MainWindow />;
  const View = SECONDARY_VIEWS[view.kind] as ComponentType<{ params: unknown }> | undefined;
  return View ? <View params={view.params} /> : <div className="window-view-unavailable" data-view={view.kind} />;
}

export function AppRoot({ search }: { search?: string } = {}) {
  // Crash and usage reporting start once per window, whatever the view.
  installReporting();
  useEffect(loadFallbackLanguageWhenIdle, []);
  const view = pickWindowView(search);
  return (
    <ThemeProvider>
      <QueryProvider>
        <Suspense fallback={null}>
          <WindowContent view={view} />
        </Suspense>
      </QueryProvider>
    </ThemeProvider>
  );
}
