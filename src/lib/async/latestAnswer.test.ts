import { describe, expect, it } from "vitest";
import { createLatestGate } from ".";
import { deferred } from "../../testing/deferred";

describe("createLatestGate", () => {
  it("applies only the newest answer even when an older one arrives last", async () => {
    const gate = createLatestGate();
    const applied: string[] = [];
    const slow = deferred<string>();
    const fast = deferred<string>();
    const first = gate.run(() => slow.promise, (v) => applied.push(v));
    const second = gate.run(() => fast.promise, (v) => applied.push(v));
    fast.resolve("new");
    slow.resolve("old");
    await Promise.all([first, second]);
    expect(applied).toEqual(["new"]);
  });

  it("drops errors of superseded requests and everything after cancel", async () => {
    const gate = createLatestGate();
    const errors: unknown[] = [];
    const applied: string[] = [];
    const failing = deferred<string>();
    const run = gate.run(() => failing.promise, (v) => applied.push(v), (e) => errors.push(e));
    gate.cancel();
    failing.reject(new Error("late"));
    await run;
    const current = gate.run(async () => { throw new Error("now"); }, (v: string) => applied.push(v), (e) => errors.push(e));
    await current;
    expect(applied).toEqual([]);
    expect(errors.map(String)).toEqual(["Error: now"]);
  });
});
