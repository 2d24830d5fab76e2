// Prints how long the knowledge palette takes from the search leaving the debounce to the results
// on screen, on a 25-chapter book with 3,000 cited facts, over the real back end. Each command
// starts the dispatcher tool as a process (the application runs it in-process), so the tool's
// start-up time is printed as a baseline and taken out. Target: under 100 ms after the debounce.

import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { expect, it } from "vitest";
import { initInterfaceLanguage } from "../../src/i18n";
import { writeKnowledgeBook } from "../../src/testing/knowledgeBook";
import { installRealBackend, REAL_BACKEND_AVAILABLE } from "../../src/testing/realBackend";
import { KnowledgeSearch, SEARCH_DEBOUNCE_MS } from "../../src/views/code/KnowledgeSearch";

const RUNS = Number(process.env.PALETTE_RUNS ?? 7);
const QUERIES = ["dispatch", "handler_12", "Chapter 2", "Step 3", "zzz-no-hit"];

const stats = (times: number[]) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] as number;
  return `min ${at(0).toFixed(0).padStart(4)} ms  median ${at(0.5).toFixed(0).padStart(4)} ms  max ${at(1).toFixed(0).padStart(4)} ms`;
};

it.skipIf(!REAL_BACKEND_AVAILABLE)("palette search latency", async () => {
  await initInterfaceLanguage();
  const backend = await installRealBackend();
  try {
    const bookPath = await writeKnowledgeBook(join(backend.dataDirectory, "books", "bench", "book"), { chapters: 25, facts: 3000, links: 300, terms: 200, steps: 40 });
    const baseline: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      const started = performance.now();
      await backend.invoke("get_api_key_status");
      baseline.push(performance.now() - started);
    }
    const view = render(<KnowledgeSearch isOpen bookPath={bookPath} projectName="bench" onClose={() => {}} onNavigateToCode={() => {}} onNavigateToChapter={() => {}} />);
    const input = view.getByTestId("knowledge-search-input");
    console.log(`knowledge palette, 25 chapters, 3000 facts, ${RUNS} runs per query (debounce ${SEARCH_DEBOUNCE_MS} ms not counted)`);
    console.log(`${"dispatcher tool start-up (baseline)".padEnd(44)} ${stats(baseline)}`);
    const baselineMedian = [...baseline].sort((a, b) => a - b)[Math.floor(baseline.length / 2)] as number;
    const all: number[] = [];
    for (const query of QUERIES) {
      const times: number[] = [];
      for (let run = 0; run < RUNS; run += 1) {
        fireEvent.change(input, { target: { value: "" } });
        await waitFor(() => expect(view.queryByTestId("knowledge-search-searching")).toBeNull());
        const callsBefore = backend.calls.length;
        fireEvent.change(input, { target: { value: query } });
        // The clock starts when the debounced search is sent, and stops when its answer is shown.
        await waitFor(() => expect(backend.calls.length).toBeGreaterThan(callsBefore), { timeout: 5_000, interval: 1 });
        const sent = performance.now();
        await waitFor(
          () => {
            expect(view.queryByTestId("knowledge-search-searching")).toBeNull();
            expect(view.queryAllByTestId("knowledge-search-item").length > 0 || view.queryByTestId("knowledge-search-empty") !== null).toBe(true);
          },
          { timeout: 10_000, interval: 1 },
        );
        times.push(performance.now() - sent);
      }
      const commandTimes: number[] = [];
      for (let run = 0; run < RUNS; run += 1) {
        const started = performance.now();
        await backend.invoke("search_unified_knowledge_command", { bookPath, query });
        commandTimes.push(performance.now() - started);
      }
      all.push(...times.map((t) => Math.max(0, t - baselineMedian)));
      console.log(`${`"${query}": the search command alone`.padEnd(44)} ${stats(commandTimes)}`);
      const hits = view.queryAllByTestId("knowledge-search-item").length;
      console.log(`${`"${query}" (${hits} shown), through the tool`.padEnd(44)} ${stats(times)}`);
    }
    console.log(`${"all queries, tool start-up taken out".padEnd(44)} ${stats(all)}   target < 100 ms`);
  } finally {
    cleanup();
    await backend.cleanup();
  }
});
