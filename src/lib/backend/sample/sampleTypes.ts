import type { BookGlossary, BookOutline, LoadedChapter, ProjectMap, ProjectScanResult } from "../../../types";
import type { SampleLanguage } from "./sampleLanguage";

/** An explanation of a selected passage, as the reader shows it. */
export interface SelectionExplanationEntry {
  professional: string;
  plainExplanation: string;
  metaphor: string;
  deepDive: string;
}

interface SampleExplainRule extends SelectionExplanationEntry {
  matchKeywords: string[];
}

/** The per-language prose of the sample; everything structural is shared by all languages. */
export interface SampleTexts {
  language: SampleLanguage;
  bookTitle: string;
  summary: string;
  sectionTitle: string;
  topic: string;
  chapters: { title: string; summary: string; content: string }[];
  glossary: { term: string; definition: string; plainExplanation: string }[];
  map: {
    oneLiner: string;
    problemSolved: string;
    mapSummary: string;
    layers: { name: string; description: string }[];
    modules: { title: string; summary: string; coreFocus: string; whyExists: string; keyTakeaway: string }[];
    steps: { title: string; reason: string; whyFirst: string; afterReading: string; goals: string[]; nextPreview: string }[];
    keyFunctionSignificance: string[];
    dataFlow: { state: string; track: string; trigger: string; render: string; patch: string; dom: string };
  };
  explainRules: SampleExplainRule[];
  fallbackExplain: (quotePreview: string) => SelectionExplanationEntry;
}

export interface SampleBookContent {
  language: SampleLanguage;
  bookTitle: string;
  summary: string;
  sectionTitle: string;
  topic: string;
  codeFiles: { path: string; content: string }[];
  outline: BookOutline;
  glossary: BookGlossary;
  chapters: LoadedChapter[];
  projectMap: ProjectMap;
  scanResult: ProjectScanResult;
  explainRules: SampleExplainRule[];
  fallbackExplain: (quotePreview: string) => SelectionExplanationEntry;
}
