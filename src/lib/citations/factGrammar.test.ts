// The marker table the back end's tests read too: every body reads the same on both sides, the
// pipeline's check refuses exactly the readings outside the tree, and the reader links exactly the
// markers the back end finds in a text.

import { describe, expect, it } from "vitest";
import table from "../../../test-data/citations/fact-markers.json";
import { cleanModelPath } from "../sourcePaths";
import { parseFactSpec, parseFactUrl, readFactMarker, replaceFactMarkers, type FactMarker, type FactSpec } from ".";

interface BodyCase {
  body: string;
  reading: FactSpec | null;
  outsideTree?: boolean;
}

const bodies: BodyCase[] = table.bodies;

describe("the shared marker table", () => {
  it("holds the cases the issue of diverging readers showed", () => {
    const readings = new Map(bodies.map((item) => [item.body, item.reading]));
    expect(readings.get("src/a.ts")).toBeNull();
    expect(readings.get("src/a.ts:line10-line20")).toBeNull();
    expect(readings.get("src/a.ts:0-5")).toEqual({ path: "src/a.ts", startLine: 0, endLine: 5 });
    expect(readings.get("src/a.ts:+7")).toEqual({ path: "src/a.ts", startLine: 7, endLine: 7 });
    expect(readings.get("././src/a.ts:1-2")?.path).toBe("src/a.ts");
  });

  it.each(bodies.map((item) => [JSON.stringify(item.body), item] as const))("reads %s as the back end does", (_, item) => {
    expect(readFactMarker(item.body)).toEqual(item.reading);
    expect(parseFactSpec(item.body)).toEqual(item.outsideTree ? null : item.reading);
    // The pipeline cleans model-written paths with the same rule the citations use.
    if (item.reading) expect(cleanModelPath(item.reading.path)).toBe(item.outsideTree ? undefined : item.reading.path);
  });

  it.each(table.texts.map((item) => [JSON.stringify(item.text), item] as const))("links in %s exactly the markers the back end finds", (_, item) => {
    const linked = [...replaceFactMarkers(item.text).matchAll(/\]\((fact:\/\/open\/[^)]*)\)/g)].map((match) => parseFactUrl(match[1]!));
    const expected = (item.markers as FactMarker[]).map(({ path, startLine, endLine }) => ({
      path,
      startLine,
      endLine,
      raw: `[FACT:${path}:${startLine}-${endLine}]`,
    }));
    expect(linked).toEqual(expected);
  });
});
