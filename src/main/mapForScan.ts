import type { DepthMode, ReaderProfile } from "../lib/generation/settings";
import { generateProjectMapOrFallback } from "../lib/projectMap/generate";
import type { ProjectMap, ProjectScanResult } from "../types";

/** The project map after a scan, in the interface language: the model's, else the back end's map from the scan. */
export function generateMapForScan(
  scan: ProjectScanResult,
  depthMode: DepthMode,
  readerProfile: ReaderProfile,
  language: string,
): Promise<ProjectMap> {
  return generateProjectMapOrFallback({ scan, depthMode, readerProfile, silent: true, targetLanguage: language });
}
