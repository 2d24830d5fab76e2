// The code area: code window and workspace, the knowledge search palette, the learning path.
export { CodeWindow } from "./CodeWindow";
export { CodeWorkspace, type CodeWorkspaceProps, type CodeWorkspaceTarget } from "./CodeWorkspace";
