// The page's entry in every window: one query cache, the theme, and the view the window asks for.
// This is the only module besides MainApp that imports several view areas; each area adds its own
// lazily loaded line below.

import { lazy, Suspense, type ComponentType } from "react";
import { QueryProvider } from "../components/query";
import { installReporting } from "../lib/reporting";
import { ThemeProvider } from "../styles/theme";
import { pickWindowView, type WindowView } from "./windowView";

const MainWindow = lazy(() => import("./MainWindow").then((module) => ({ default: module.MainWindow })));
const ReaderWindowPage = lazy(() => import("../views/reader").then((module) => ({ default: module.ReaderWindowPage })));
const CodeWindow = lazy(() => import("../views/code").then((module) => ({ default: module.CodeWindow })));
const ProjectMapWindow = lazy(() => import("../views/map").then((module) => ({ default: module.ProjectMapWindow })));
const RepresentationWindow = lazy(() => import("../views/project").then((module) => ({ default: module.RepresentationWindow })));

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
