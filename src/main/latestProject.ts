/**
 * Tells whether a background result still belongs to the open project. Each opening takes a new
 * ticket; a result carrying an older ticket arrived for a project that is no longer open.
 */
export function createProjectTickets() {
  let current = 0;
  return {
    next(): number {
      current += 1;
      return current;
    },
    /** Closing a project makes every outstanding ticket stale. */
    invalidate(): void {
      current += 1;
    },
    isCurrent(ticket: number): boolean {
      return ticket === current;
    },
  };
}
