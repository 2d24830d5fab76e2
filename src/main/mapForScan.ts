import { buildProjectMapFromScan } from "../lib/backendClient";
import type { ProjectMap, ProjectScanResult } from "../types";

/** The project map after a scan, built from the scan by the back end (which also stores it). */
export function generateMapForScan(scan: ProjectScanResult): Promise<ProjectMap> {
  return buildProjectMapFromScan(scan);
}
