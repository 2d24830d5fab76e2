import { useEffect, useMemo } from "react";
import { createLatestGate, type LatestGate } from "../../lib/async";

/** A "latest answer wins" gate owned by one component; nothing lands after it unmounts. */
export function useLatestAnswer(): LatestGate {
  const gate = useMemo(createLatestGate, []);
  useEffect(() => () => gate.cancel(), [gate]);
  return gate;
}
