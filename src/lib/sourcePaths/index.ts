// Paths a model writes (key files, fact markers, learning steps, key functions) are outside input:
// only relative paths that stay inside the source tree are ever handed to a command that reads it,
// and near misses are matched to real scan files. The book pipeline and the project map share these
// so both refuse and resolve the same paths.

import { cleanFactPath, isConfinedCitationPath } from "../citations";

/** The path with "\" turned into "/" and leading "./" removed; undefined when it is not a safe relative path. */
export function cleanModelPath(path: string): string | undefined {
  const cleaned = cleanFactPath(path);
  return isConfinedCitationPath(cleaned) ? cleaned : undefined;
}

/**
 * Whether a model-written path may be read below the source root, by the one confinement rule the
 * citations follow too. Anything else is dropped before the back end is asked about it.
 */
export function isConfinedSourcePath(path: string): boolean {
  return cleanModelPath(path) !== undefined;
}

/**
 * A path of the scan's list for one path the model wrote: the exact path, else the first listed
 * file that ends with "/" + its last component or equals that component.
 */
export function resolveKeyFilePath(sourceFiles: readonly string[], path: string): string | undefined {
  const cleaned = cleanModelPath(path);
  if (cleaned === undefined) return undefined;
  if (sourceFiles.includes(cleaned)) return cleaned;
  const name = cleaned.split("/").pop() ?? "";
  if (name === "") return undefined;
  return sourceFiles.find((file) => file === name || file.endsWith(`/${name}`));
}
