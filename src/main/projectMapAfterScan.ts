// The project map written in the background after a scan, and the notice that follows it. The
// result is applied only while the project it was started for is still the open one.

import type { ProjectMap } from "../types";

interface MapAfterScanDeps {
  apiKeyConfigured: () => Promise<boolean>;
  generateMap: () => Promise<ProjectMap>;
  /** Whether the project this run was started for is still open. */
  stillOpen: () => boolean;
}

type MapAfterScanOutcome =
  | { kind: "no-key" }
  | { kind: "map"; map: ProjectMap }
  | { kind: "failed"; error: unknown }
  | { kind: "stale" };

export async function projectMapAfterScan(deps: MapAfterScanDeps): Promise<MapAfterScanOutcome> {
  const configured = await deps.apiKeyConfigured().catch(() => false);
  if (!deps.stillOpen()) return { kind: "stale" };
  if (!configured) return { kind: "no-key" };
  try {
    const map = await deps.generateMap();
    return deps.stillOpen() ? { kind: "map", map } : { kind: "stale" };
  } catch (error) {
    return deps.stillOpen() ? { kind: "failed", error } : { kind: "stale" };
  }
}
