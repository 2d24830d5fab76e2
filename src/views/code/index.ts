// The code area: code window and workspace, the knowledge search palette, the learning path.
export { CodeWindow } from "./CodeWindow";
export { CodeWorkspace, type CodeWorkspaceTarget } from "./CodeWorkspace";
export { KnowledgeSearch } from "./KnowledgeSearch";
export { LearningPath } from "./LearningPath";
