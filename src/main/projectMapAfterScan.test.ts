import { describe, expect, it } from "vitest";
import type { ProjectMap } from "../types";
import { deferred } from "../testing/deferred";
import { createLatestGate } from "../lib/async";
import { projectMapAfterScan } from "./projectMapAfterScan";

const map = (name: string) => ({ projectName: name }) as unknown as ProjectMap;

describe("projectMapAfterScan", () => {
  it("drops a map that arrives after another project was opened, and applies the newer one", async () => {
    const tickets = createLatestGate();
    const first = tickets.begin();
    const slow = deferred<ProjectMap>();
    const firstRun = projectMapAfterScan({ apiKeyConfigured: async () => true, generateMap: () => slow.promise, stillOpen: () => tickets.isCurrent(first) });

    const second = tickets.begin();
    const secondRun = projectMapAfterScan({ apiKeyConfigured: async () => true, generateMap: async () => map("second"), stillOpen: () => tickets.isCurrent(second) });
    slow.resolve(map("first"));

    expect(await firstRun).toEqual({ kind: "stale" });
    expect(await secondRun).toEqual({ kind: "map", map: map("second") });
  });

  it("drops a late failure after the project was closed", async () => {
    const tickets = createLatestGate();
    const ticket = tickets.begin();
    const slow = deferred<ProjectMap>();
    const asked = deferred<void>();
    const generateMap = () => {
      asked.resolve();
      return slow.promise;
    };
    const run = projectMapAfterScan({ apiKeyConfigured: async () => true, generateMap, stillOpen: () => tickets.isCurrent(ticket) });
    // The project closes while the map is being written, then the writing fails.
    await asked.promise;
    tickets.cancel();
    slow.reject(new Error("late"));
    expect(await run).toEqual({ kind: "stale" });
  });

  it.each([
    ["no key", async () => false, { kind: "no-key" }],
    ["a key status that cannot be read counts as no key", async () => Promise.reject(new Error("bus")), { kind: "no-key" }],
  ])("%s asks for a key and generates nothing", async (_, apiKeyConfigured, outcome) => {
    let generated = 0;
    const result = await projectMapAfterScan({
      apiKeyConfigured,
      generateMap: async () => {
        generated += 1;
        return map("x");
      },
      stillOpen: () => true,
    });
    expect(result).toEqual(outcome);
    expect(generated).toBe(0);
  });

  it("reports a failure of the open project", async () => {
    const error = new Error("model down");
    expect(await projectMapAfterScan({ apiKeyConfigured: async () => true, generateMap: async () => Promise.reject(error), stillOpen: () => true })).toEqual({ kind: "failed", error });
  });
});
