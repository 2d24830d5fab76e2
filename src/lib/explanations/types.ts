import type { FourLayerExplainRecord } from "../../types";

/** An explanation as the model gives it: the stored record without what the store adds. */
export type FourLayerExplainResult = Omit<FourLayerExplainRecord, "id" | "projectId" | "updatedAt">;

export interface CodeSelectionExplanation {
  quote: string;
  professional: string;
  plainExplanation: string;
  metaphor: string;
}

export interface LineRange {
  startLine: number;
  endLine: number;
}

/** A cached explanation of a reading selection. */
export interface SelectionExplanation {
  id: string;
  bookId: string;
  sectionId: string;
  sectionTitle: string;
  quote: string;
  filePath?: string;
  selectionRange?: LineRange;
  professional: string;
  plainExplanation: string;
  metaphor: string;
  deepDive?: string;
  updatedAt: string;
}
