import { describe, expect, it } from "vitest";
import { isBeingWritten, offersToContinue, shownBookStatus } from "./runLiveness";

const LIVE = { live: true, heldHere: false };
const DEAD = { live: false, heldHere: false };

describe("a book's run as the windows show it", () => {
  // [status, run (undefined: not asked yet, null: asking failed), being written, shown status, offered with 1 of 3 chapters]
  it.each([
    ["generating", LIVE, true, "generating", false],
    ["generating", { live: true, heldHere: true }, true, "generating", false],
    ["generating", undefined, true, "generating", false],
    ["generating", DEAD, false, "draft", true],
    ["generating", null, false, "draft", true],
    ["failed", undefined, false, "failed", true],
    ["cancelled", DEAD, false, "cancelled", true],
    ["draft", undefined, false, "draft", false],
    ["completed", LIVE, false, "completed", false],
  ] as const)("%s with run %j: written %s, shown %s, offered %s", (status, run, written, shown, offered) => {
    expect(isBeingWritten(status, run)).toBe(written);
    expect(shownBookStatus(status, run)).toBe(shown);
    expect(offersToContinue({ status, chapterCount: 3, completedChapterCount: 1 }, run)).toBe(offered);
  });

  it("offers nothing once every chapter is written, or for a book without chapters", () => {
    expect(offersToContinue({ status: "failed", chapterCount: 3, completedChapterCount: 3 }, undefined)).toBe(false);
    expect(offersToContinue({ status: "generating", chapterCount: 0, completedChapterCount: 0 }, DEAD)).toBe(false);
  });
});
