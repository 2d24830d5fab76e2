// Paths the model names for key files, learning steps and key functions: only relative paths that
// stay inside the source tree are ever read, and near misses are matched to real scan files.

import { cleanFactPath, isConfinedCitationPath } from "../citations";

/**
 * Whether a model-written path may be read below the source root, by the one confinement rule the
 * citations follow too. Anything else is dropped before the back end is asked about it.
 */
export function isConfinedSourcePath(path: string): boolean {
  return isConfinedCitationPath(cleanFactPath(path));
}

/**
 * A path of the scan's file list for a path the model wrote: the path itself when listed, else the
 * first listed file with the same last component.
 */
export function resolveKeyFilePath(sourceFiles: readonly string[], path: string): string | undefined {
  const normalized = path.replace(/\\/g, "/");
  if (sourceFiles.includes(normalized)) return normalized;
  const name = normalized.slice(normalized.lastIndexOf("/") + 1);
  if (name === "") return undefined;
  return sourceFiles.find((file) => file === name || file.endsWith(`/${name}`));
}
