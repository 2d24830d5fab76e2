// Kept apart from the model client, so code that only recognises a cancelled run does not load it.

/** An abort error as the runs raise it, recognised by name wherever it surfaces. */
export function isAbortError(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === "AbortError";
}
