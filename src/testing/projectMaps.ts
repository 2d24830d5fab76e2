import type { ProjectMap } from "../types";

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
