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
