// The project views: the workbench of the main window, the representation window and the tier views.
export { UnifiedWorkbench } from "./UnifiedWorkbench";
export { RepresentationWindow } from "./RepresentationWindow";
export { ProjectBriefTier } from "./ProjectBriefTier";
export { AdaptiveParagraphsTier } from "./AdaptiveParagraphsTier";
export { ProjectTopicsTier } from "./ProjectTopicsTier";
