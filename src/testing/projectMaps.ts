import type { ProjectMap, ProjectScanResult } from "../types";

/** A project map of the project "demo" with nothing in it, and the given fields over it. */
export function emptyProjectMap(fields: Partial<ProjectMap> = {}): ProjectMap {
  return {
    version: 1,
    builtAt: "2026-01-01T00:00:00.000Z",
    overview: { projectName: "demo", bookTitle: "demo 项目地图", summary: "", techStack: [] },
    layers: [],
    modules: [],
    learningPath: [],
    conceptDistribution: [],
    keyFunctions: [],
    diagrams: { architectureLayers: "", moduleDependencies: "", dataFlow: "" },
    ...fields,
  };
}

/** A scan of the project "demo" at /src/demo with no files, and the given fields over it. */
export function emptyScanResult(fields: Partial<ProjectScanResult> = {}): ProjectScanResult {
  return {
    projectName: "demo",
    sourcePath: "/src/demo",
    sourceHash: "0".repeat(64),
    fileCount: 0,
    totalLines: 0,
    languages: [],
    techStack: [],
    coreModules: [],
    entryFiles: [],
    sourceFiles: [],
    directoryTree: "",
    dependencySummary: "",
    coreFileSummaries: [],
    scannedAt: "2026-01-01T00:00:00.000Z",
    sourceFilesTotal: 0,
    sourceFilesTruncated: false,
    scanWarning: null,
    ...fields,
  };
}
