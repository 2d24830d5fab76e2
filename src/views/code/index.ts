// The code area: code window and workspace, the knowledge search palette, the learning path.
export { CodeWindow } from "./CodeWindow";
export { CodeWorkspace, type CodeWorkspaceProps, type CodeWorkspaceTarget } from "./CodeWorkspace";
export { KnowledgeSearch, type KnowledgeSearchProps } from "./KnowledgeSearch";
export { LearningPath, type LearningPathProps } from "./LearningPath";
