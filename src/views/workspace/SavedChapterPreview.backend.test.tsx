// The workspace's preview of the last saved chapter counts its citations as the back end does:
// the count comes from validate_chapter_facts_command over the real source tree.

import { cleanup, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { QueryProvider } from "../../components/query";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { SavedChapterPreview } from "./SavedChapterPreview";

const SERVER_C = Array.from({ length: 400 }, (_, i) => (i % 10 === 0 ? `/* block ${i} */` : `int value_${i} = ${i};`)).join("\n") + "\n";
const APP_PY = Array.from({ length: 120 }, (_, i) => `def handler_${i}(request): return ${i}`).join("\n") + "\n";

// Written as the stand-in model writes: bold lead-ins, inline code, citations in prose and at the
// head of code blocks, and four inferences.
const CHAPTER = [
  "**Data and ownership.** The server keeps `dict *masters` [FACT:src/server.c:10-12] and `server.hz` [FACT:src/server.c:20-24].",
  "",
  "The event loop [FACT:src/server.c:100-140] [INFERENCE] runs timers [FACT:src/server.c#L200-L210].",
  "",
  "```c",
  "// [FACT:src/server.c:300-305]",
  "dict *masters; /* Dictionary */",
  "```",
  "",
  "Handlers take `timedelta | int | None` [FACT:app/routes.py:1-3] and [FACT:app/routes.py:40-44] [INFERENCE].",
  "",
  "- one [FACT:src/server.c:1] two [FACT:src/server.c:399-400]",
  "- three [FACT:app/routes.py:118-120] [INFERENCE]",
  "",
  "Last [FACT:app/routes.py:60-61]. [INFERENCE]",
].join("\n");

describeWithRealBackend("the saved chapter's preview counts what the back end counts", () => {
  let backend: RealBackend;
  let tree: string;

  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.changeLanguage("en-US");
  });
  afterAll(async () => {
    await i18next.changeLanguage("zh-CN");
  });
  beforeEach(async () => {
    backend = await installRealBackend();
    tree = await backend.makeSourceTree("server", { "src/server.c": SERVER_C, "app/routes.py": APP_PY });
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("shows the back end's valid count for a chapter of eleven citations and four inferences", async () => {
    const counted = (await backend.invoke("validate_chapter_facts_command", { sourcePath: tree, chapterMarkdown: CHAPTER })) as { valid: unknown[]; invalid: unknown[] };
    expect([counted.valid.length, counted.invalid.length]).toEqual([11, 0]);
    const { container } = render(
      <QueryProvider>
        <SavedChapterPreview sourcePath={tree} chapter={{ id: "ch-03", order: 3, title: "The event loop", content: CHAPTER }} />
      </QueryProvider>,
    );
    await waitFor(() => expect(container.querySelector(".fact-valid-count")).not.toBeNull(), { timeout: 20000 });
    expect(container.querySelector(".fact-valid-count")?.textContent).toBe(`FACT ${counted.valid.length} valid`);
    expect(container.querySelector(".fact-invalid-count")).toBeNull();
    expect(container.querySelector(".inference-count")?.textContent).toContain("4");
    // The text links exactly what the back end counts.
    expect(container.querySelectorAll(".chapter-preview-text button.fact-link")).toHaveLength(counted.valid.length);
    expect(container.querySelector(".chapter-preview-text pre code")?.textContent).toBe("dict *masters; /* Dictionary */");
  });

  it("lists the citations the back end refuses as still to fix", async () => {
    const content = `${CHAPTER}\n\nGone [FACT:src/missing.c:1-2] and past the end [FACT:app/routes.py:500-510].`;
    const { container } = render(
      <QueryProvider>
        <SavedChapterPreview sourcePath={tree} chapter={{ id: "ch-03", order: 3, title: "The event loop", content }} />
      </QueryProvider>,
    );
    await waitFor(() => expect(container.querySelector(".fact-valid-count")).not.toBeNull(), { timeout: 20000 });
    expect(container.querySelector(".fact-valid-count")?.textContent).toBe("FACT 11 valid");
    expect(container.querySelector(".fact-invalid-count")?.textContent).toContain("2");
    expect([...container.querySelectorAll(".chapter-preview-pending code")].map((code) => code.textContent)).toEqual(["[FACT:src/missing.c:1-2]", "[FACT:app/routes.py:500-510]"]);
  });
});
