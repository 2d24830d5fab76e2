// "Latest answer wins": async work (highlighting, snippet loads, diagram renders) whose request a
// newer one has superseded must not reach the screen. One gate per consumer; each request takes a
// ticket, and only the newest ticket's answer is applied.

export interface LatestGate {
  /** Starts a request; the ticket is current until the next `begin` or `cancel`. */
  begin(): number;
  isCurrent(ticket: number): boolean;
  /** Supersedes every outstanding request (e.g. when the consumer goes away). */
  cancel(): void;
  /** Runs `work` and hands its answer to `apply` only while its ticket is still the newest. */
  run<T>(work: () => Promise<T>, apply: (answer: T) => void, onError?: (error: unknown) => void): Promise<void>;
}

export function createLatestGate(): LatestGate {
  let newest = 0;
  const gate: LatestGate = {
    begin: () => ++newest,
    isCurrent: (ticket) => ticket === newest,
    cancel: () => {
      newest += 1;
    },
    async run(work, apply, onError) {
      const ticket = gate.begin();
      try {
        const answer = await work();
        if (gate.isCurrent(ticket)) apply(answer);
      } catch (error) {
        if (gate.isCurrent(ticket)) onError?.(error);
      }
    },
  };
  return gate;
}
