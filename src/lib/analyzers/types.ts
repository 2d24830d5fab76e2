// Records of the three local representations of a project (brief, perspective paragraphs, topics).

interface CoreFunctionItem {
  name: string;
  description: string;
  whyNeeded: string;
  keyFiles?: string[];
}

interface CodebaseModuleItem {
  id: string;
  name: string;
  description: string;
  whyNeeded: string;
  keyFiles: string[];
  keySymbols?: string[];
}

interface WorkflowStepItem {
  step: number;
  title: string;
  description: string;
}

export interface KeyModuleDetail {
  name: string;
  path: string;
  role: string;
  keySymbols: string[];
}

export interface ProjectBrief {
  title: string;
  headline: string;
  analogy: string;
  problemSolved: string;
  functionalSummary: string;
  structuralSummary: string;
  coreFunctions: CoreFunctionItem[];
  codebaseModules: CodebaseModuleItem[];
  workflowSteps: WorkflowStepItem[];
  keyFeatures: string[];
  architectureLayers: string[];
  techBase: string;
  metrics: { totalFiles: number; totalLines: number; primaryLanguage: string };
  domainPurpose: string;
  dataPipelineFlow: string;
  targetAudience: string;
  usageForm: string;
  boundarySafeguards: string[];
  keyModuleDetails: KeyModuleDetail[];
}

export type ParagraphDimension = "function" | "workflow" | "structure" | "boundary" | "primitive";

interface FactAnchorItem {
  path: string;
  startLine: number;
  endLine: number;
  label: string;
}

export interface AdaptiveParagraphItem {
  id: string;
  index: number;
  title: string;
  dimension: ParagraphDimension;
  content: string;
  keyFiles: string[];
  keySymbols: string[];
  factAnchors: FactAnchorItem[];
}

export interface ProjectTopicItem {
  id: string;
  title: string;
  tag: string;
  architectureRole: string;
  description: string;
  sourceFiles: string[];
  complexityScore: number;
  entrySymbol: string;
  minChaptersNeeded: number;
}

export type ArchetypeType = "GPU_COMM" | "DESKTOP_WORKBENCH" | "FRONTEND_REACTIVITY" | "GENERAL";

export interface ArchetypeProfile {
  type: ArchetypeType;
  headline: string;
  analogy: string;
  problemSolved: string;
  coreFunctions: CoreFunctionItem[];
  workflowSteps: WorkflowStepItem[];
  dataPipelineFlow: string;
  targetAudience: string;
  usageForm: string;
  boundarySafeguards: string[];
}

/** The texts of the project's README, package.json and Cargo.toml, each when it could be read. */
export interface ProjectMetaFiles {
  readme?: string;
  packageJson?: string;
  cargoToml?: string;
}
