// The knowledge palette over the real back end and a fixture book with its knowledge index.

import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { ShellBridge } from "../../lib/shell/shellBridge";
import { deferred, nextTurn } from "../../testing/deferred";
import { writeKnowledgeBook } from "../../testing/knowledgeBook";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { createAppQueryClient } from "../../lib/query";
import { KnowledgeSearch } from "./KnowledgeSearch";
import type { CodeTarget } from "./knowledgeSearchRules";

describeWithRealBackend("knowledge palette through the real back end", () => {
  let backend: RealBackend;
  let bookPath: string;

  withInterfaceLanguage("zh-CN");
  beforeEach(async () => {
    backend = await installRealBackend();
    bookPath = await writeKnowledgeBook(join(backend.dataDirectory, "books", "demo", "knowledge-book"), { chapters: 5, facts: 12, links: 6, terms: 4, steps: 3 });
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  function renderPalette() {
    const code: CodeTarget[] = [];
    const chapters: string[] = [];
    const steps: string[] = [];
    let closed = 0;
    const client = createAppQueryClient();
    const view = render(
      <KnowledgeSearch
        isOpen
        bookPath={bookPath}
        projectName="demo"
        onClose={() => (closed += 1)}
        onNavigateToCode={(target) => code.push(target)}
        onNavigateToChapter={(id) => chapters.push(id)}
        onNavigateToLearningStep={(id) => steps.push(id)}
      />,
      { wrapper: ({ children }) => <QueryProvider client={client}>{children}</QueryProvider> },
    );
    const input = view.getByTestId("knowledge-search-input") as HTMLInputElement;
    const items = () => view.queryAllByTestId("knowledge-search-item");
    const selectedTitle = () => items().find((item) => item.getAttribute("aria-selected") === "true")?.textContent ?? "";
    const searches = () => backend.calls.filter((call) => call.command === "search_unified_knowledge_command");
    // Whether the answer to `query` has reached the palette's query cache.
    const answered = (query: string) =>
      client.getQueryCache().findAll({ predicate: (entry) => JSON.stringify(entry.queryKey).includes(JSON.stringify(query)) })
        .some((entry) => entry.state.status === "success");
    return { view, input, items, selectedTitle, searches, answered, code, chapters, steps, closed: () => closed };
  }

  it("answers with every category, narrows by the category parameter, and wraps the arrow keys", async () => {
    const p = renderPalette();
    fireEvent.change(p.input, { target: { value: "dispatch" } });
    await waitFor(() => expect(p.items().length).toBeGreaterThan(3), { timeout: 20_000 });
    const categories = new Set(p.items().map((item) => item.getAttribute("data-category")));
    for (const category of ["symbol", "concept", "chapter", "learningStep", "fact"]) expect(categories).toContain(category);
    expect(p.searches().at(-1)?.args).toEqual({ bookPath, query: "dispatch", category: undefined });
    expect(p.view.container.ownerDocument.querySelector("mark.search-highlight")?.textContent?.toLowerCase()).toBe("dispatch");

    fireEvent.click(p.view.getByTestId("knowledge-search-category-learningStep"));
    await waitFor(() => expect(p.items().map((item) => item.getAttribute("data-category"))).toEqual(["learningStep", "learningStep", "learningStep"]), { timeout: 20_000 });
    expect(p.searches().at(-1)?.args).toEqual({ bookPath, query: "dispatch", category: "learningStep" });

    // Three items: up from the first wraps to the last, down from the last to the first.
    const dialog = p.view.getByTestId("knowledge-search");
    const titles = p.items().map((item) => within(item).getByText(/Step \d/).closest("div")?.textContent ?? "");
    expect(p.selectedTitle()).toContain(titles[0]);
    fireEvent.keyDown(dialog, { key: "ArrowUp" });
    expect(p.selectedTitle()).toContain(titles[2]);
    fireEvent.keyDown(dialog, { key: "ArrowDown" });
    expect(p.selectedTitle()).toContain(titles[0]);
    fireEvent.keyDown(dialog, { key: "ArrowDown" });
    fireEvent.keyDown(dialog, { key: "Enter" });
    expect(p.steps).toEqual(["s2"]);
    expect(p.closed()).toBe(1);
  }, 60_000);

  it("a blank query sends nothing, and an older answer that arrives after a newer one is dropped", async () => {
    const p = renderPalette();
    fireEvent.change(p.input, { target: { value: "   " } });
    // A second palette typed into afterwards is the witness: its typing pause ends after the blank
    // query's would, so a search for the blank query would have been sent before the witness's.
    const witness = render(<KnowledgeSearch isOpen bookPath={bookPath} projectName="demo" onClose={() => undefined} onNavigateToCode={() => undefined} onNavigateToChapter={() => undefined} />, { wrapper: QueryProvider });
    fireEvent.change(screen.getAllByTestId("knowledge-search-input")[1]!, { target: { value: "dispatch" } });
    await waitFor(() => expect(p.searches().length).toBeGreaterThan(0), { timeout: 20_000 });
    witness.unmount();
    expect(p.searches().map((call) => call.args?.query)).toEqual(["dispatch"]);
    expect(p.view.getByText(/键入关键词/)).toBeTruthy();

    // Hold back the answer to the first query until the second one has been shown.
    const shell = window.__LANTERNFLY__ as ShellBridge;
    const realAnswer = shell.answer!;
    // Released by the test whether or not the back end has answered yet.
    const slow = deferred<void>();
    const releaseSlow = () => slow.resolve();
    const slowArrived = new Promise<void>((resolve) => {
      shell.answer = async (command, args) => {
        const answer = await realAnswer(command, args);
        if ((args as { query?: string } | undefined)?.query === "dispatch_handler") {
          await slow.promise;
          resolve();
        }
        return answer;
      };
    });
    fireEvent.change(p.input, { target: { value: "dispatch_handler" } });
    await waitFor(() => expect(p.searches().some((call) => call.args?.query === "dispatch_handler")).toBe(true), { timeout: 20_000 });
    fireEvent.change(p.input, { target: { value: "Step 2" } });
    await waitFor(() => expect(p.items().map((item) => item.getAttribute("data-category"))).toEqual(["learningStep"]), { timeout: 20_000 });
    releaseSlow();
    await act(() => slowArrived);
    // Once the older answer is in the cache, one turn later whatever would show it has rendered.
    await waitFor(() => expect(p.answered("dispatch_handler")).toBe(true), { timeout: 20_000 });
    await act(nextTurn);
    expect(p.items().map((item) => item.textContent ?? "").join()).toContain("Step 2");
    expect(p.items().some((item) => item.getAttribute("data-category") === "symbol")).toBe(false);
  }, 60_000);

  it("closing while a search is under way leaves nothing behind when the palette opens again", async () => {
    const shell = window.__LANTERNFLY__ as ShellBridge;
    const realAnswer = shell.answer!;
    let release: () => void = () => undefined;
    let answered!: Promise<void>;
    const held = new Promise<void>((arrived) => {
      answered = new Promise<void>((resolve) => {
        shell.answer = async (command, args) => {
          const answer = await realAnswer(command, args);
          if (command === "search_unified_knowledge_command") {
            arrived();
            await new Promise<void>((go) => (release = go));
            resolve();
          }
          return answer;
        };
      });
    });
    const props = { bookPath, projectName: "demo", onClose() {}, onNavigateToCode() {}, onNavigateToChapter() {} };
    const view = render(<KnowledgeSearch isOpen {...props} />, { wrapper: QueryProvider });
    fireEvent.change(view.getByTestId("knowledge-search-input"), { target: { value: "dispatch" } });
    await held;
    view.rerender(<KnowledgeSearch isOpen={false} {...props} />);
    release();
    await act(() => answered);
    view.rerender(<KnowledgeSearch isOpen {...props} />);
    await act(nextTurn);
    expect((view.getByTestId("knowledge-search-input") as HTMLInputElement).value).toBe("");
    expect(view.queryAllByTestId("knowledge-search-item")).toHaveLength(0);
    expect(view.queryByTestId("knowledge-search-searching")).toBeNull();
  }, 60_000);
});
