// Which view a window shows, from its page parameters. The order matters: a page asking for a view
// whose required parameters are missing falls through to the next, and finally to the main window.

import {
  parseCodeWindowParams,
  parseProjectMapWindowParams,
  parseReaderWindowParams,
  parseRepresentationWindowParams,
  type CodeWindowParams,
  type ProjectMapWindowParams,
  type ReaderWindowParams,
  type RepresentationWindowParams,
} from "../lib/windows/pageParams";
import type { TitledWindow } from "../lib/windows/windowTitleOf";

export type WindowView =
  | { kind: "representation"; params: RepresentationWindowParams }
  | { kind: "reader"; params: ReaderWindowParams }
  | { kind: "code"; params: CodeWindowParams }
  | { kind: "project-map"; params: ProjectMapWindowParams }
  | { kind: "main" };

export function pickWindowView(search?: string): WindowView {
  const representation = parseRepresentationWindowParams(search);
  if (representation) return { kind: "representation", params: representation };
  const reader = parseReaderWindowParams(search);
  if (reader) return { kind: "reader", params: reader };
  const code = parseCodeWindowParams(search);
  if (code) return { kind: "code", params: code };
  const projectMap = parseProjectMapWindowParams(search);
  if (projectMap) return { kind: "project-map", params: projectMap };
  return { kind: "main" };
}

/** What a window's title is made of, from its view (a reader's book title is not known yet). */
export function titledWindowOf(view: WindowView): TitledWindow {
  switch (view.kind) {
    case "main":
    case "reader":
      return { kind: view.kind };
    case "code":
    case "project-map":
      return { kind: view.kind, projectName: view.params.projectName };
    case "representation":
      return { kind: "representation", tier: view.params.tier, projectName: view.params.projectName };
  }
}
