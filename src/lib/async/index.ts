// Async helpers shared by views. `createLatestGate()` drops answers that a newer request superseded:
//   const gate = createLatestGate();
//   void gate.run(() => highlight(code), setHtml, () => setHtml(null));   // older answers are ignored
//   useEffect(() => () => gate.cancel(), []);                             // nothing lands after unmount
// React components use `useLatestAnswer` from src/components/hooks.
export { createLatestGate, type LatestGate } from "./latestAnswer";
