// Explaining a symbol in the code workspace: the real back end reads the file, the stand-in model
// answers once, and the second explanation comes from the cache.

import { act, cleanup, fireEvent, render, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { startModelServer, type ModelServer, type RecordedRequest } from "../../testing/modelServer.mjs";
import { servePageAssets } from "../../testing/promptAssets";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { CodeWorkspace } from "./CodeWorkspace";

const SOURCE = "pub fn dispatch(queue: &mut Queue)\n{\n    while let Some(job) = queue.pop() {\n        job.run();\n    }\n}\n\npub fn idle() {}\n";

const ANSWER = JSON.stringify({
  architectureContext: "The scheduler's heart.",
  responsibility: "Runs every queued job.",
  codeDeepDive: "Pops jobs until the queue is empty.",
  designRationale: "A plain loop keeps ordering obvious.",
  summary: "Drains the queue.",
  lineByLine: [{ lineNumber: 3, sourceLine: "    while let Some(job) = queue.pop() {", explanation: "Takes the next job." }],
});

const systemOf = (request: RecordedRequest | undefined) =>
  ((request?.body?.messages as { role: string; content: string }[] | undefined) ?? []).find((message) => message.role === "system")?.content ?? "";

describeWithRealBackend("symbol explanations in the code workspace", () => {
  let backend: RealBackend;
  let server: ModelServer;
  let restoreFetch: () => void;

  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.changeLanguage("en-US");
    server = await startModelServer();
    restoreFetch = servePageAssets();
    // jsdom lays nothing out and has no scrolling; the viewer scrolls the highlighted range into view.
    Element.prototype.scrollIntoView ??= function scrollIntoView() {};
    // Nor does it measure ranges; the selection pin draws its marks from their boxes.
    Range.prototype.getClientRects ??= function getClientRects() {
      return [] as unknown as DOMRectList;
    };
    Range.prototype.getBoundingClientRect ??= function getBoundingClientRect() {
      return new DOMRect(0, 0, 0, 0);
    };
    // And its Blob cannot stream, which the highlighter needs to unpack its grammar engine.
    Blob.prototype.stream ??= function stream(this: Blob) {
      const blob = this;
      return new ReadableStream({
        async start(controller) {
          controller.enqueue(new Uint8Array(await blob.arrayBuffer()));
          controller.close();
        },
      });
    };
  });
  afterAll(async () => {
    restoreFetch();
    await server.close();
  });
  beforeEach(async () => {
    localStorage.clear();
    server.reset();
    backend = await installRealBackend();
    await backend.useModel(`${server.origin}/v1`);
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("explaining a symbol twice asks the model once and shows the cached answer the second time", async () => {
    server.setDefault("chat", { kind: "text", text: ANSWER });
    const source = await backend.makeSourceTree("project", { "src/main.rs": SOURCE });
    const view = render(<CodeWorkspace sourcePath={source} bookId="book-1" projectName="demo" initialTarget={{ filePath: "src/main.rs" }} />, { wrapper: QueryProvider });
    const pill = await waitFor(
      () => {
        const found = view.container.querySelector(".source-symbol-pill");
        expect(found).not.toBeNull();
        return found as HTMLElement;
      },
      { timeout: 20_000 },
    );

    fireEvent.click(pill);
    const result = await view.findByTestId("four-layer-panel", undefined, { timeout: 20_000 });
    expect(result.getAttribute("data-from-cache")).toBe("false");
    expect(result.textContent).toContain("Runs every queued job.");
    expect(result.textContent).toContain("Takes the next job.");
    expect(server.requests.filter((request) => request.route === "chat")).toHaveLength(1);
    // The whole function body went to the model, with its absolute line numbers.
    const prompt = JSON.stringify(server.requests[0]?.body);
    expect(prompt).toContain("job.run();");
    expect(prompt).toContain("L1");
    // The window reads in English, so the model is asked to answer in English.
    expect(systemOf(server.requests[0])).toContain("English (US)");
    expect(systemOf(server.requests[0])).not.toContain("中文");
    expect(view.container.querySelectorAll(".source-line.highlighted")).toHaveLength(6);

    fireEvent.click(view.container.querySelector(".source-symbol-pill") as HTMLElement);
    await waitFor(() => expect(view.getByTestId("four-layer-panel").getAttribute("data-from-cache")).toBe("true"));
    expect(view.getByTestId("four-layer-cached")).toBeTruthy();
    expect(view.getByTestId("four-layer-panel").textContent).toContain("Takes the next job.");
    expect(server.requests.filter((request) => request.route === "chat")).toHaveLength(1);

    // Re-explaining goes past the cache.
    fireEvent.click(view.getByTestId("four-layer-reexplain"));
    await waitFor(() => expect(server.requests.filter((request) => request.route === "chat")).toHaveLength(2), { timeout: 20_000 });
    await waitFor(() => expect(view.getByTestId("four-layer-panel").getAttribute("data-from-cache")).toBe("false"), { timeout: 20_000 });
  }, 90_000);

  it("names the open file in the window's title in the language of the moment, and gives the title back on closing", async () => {
    const source = await backend.makeSourceTree("project", { "src/main.rs": SOURCE });
    document.title = "before";
    const view = render(<CodeWorkspace sourcePath={source} bookId="book-1" initialTarget={{ filePath: "src/main.rs" }} />, { wrapper: QueryProvider });
    try {
      await waitFor(() => expect(document.title).toBe("Lanternfly - Project - main.rs"), { timeout: 20_000 });
      for (const [language, title] of [
        ["ja-JP", "Lanternfly - プロジェクト - main.rs"],
        ["zh-CN", "Lanternfly - 项目 - main.rs"],
      ] as const) {
        await act(() => i18next.changeLanguage(language));
        await waitFor(() => expect(document.title).toBe(title));
      }
    } finally {
      await act(() => i18next.changeLanguage("en-US"));
    }
    view.unmount();
    expect(document.title).toBe("before");
  }, 60_000);

  it.each([
    [1500, true],
    [1501, false],
  ])("a code window over %i files opens a file by itself: %s", async (count, opens) => {
    const files = Object.fromEntries(Array.from({ length: count }, (_, i) => [`src/f${String(i).padStart(4, "0")}.rs`, `fn f${i}() {}\n`]));
    const source = await backend.makeSourceTree("big", files);
    const view = render(<CodeWorkspace sourcePath={source} bookId="book-1" projectName="demo" isStandalone />, { wrapper: QueryProvider });
    // The tree shows the whole listing once it has arrived.
    await waitFor(() => expect(view.container.querySelector(".tree-count")?.textContent).toBe(String(count)), { timeout: 30_000 });
    const reads = () => backend.calls.filter((call) => call.command === "read_source_file_command");
    if (opens) {
      await waitFor(() => expect(view.getByTestId("code-breadcrumb").textContent).toContain("src/f0000.rs"), { timeout: 20_000 });
      // The breadcrumb names the file before its read is sent; the file's text shows once it answered.
      await waitFor(() => expect(view.container.textContent).toContain("fn f0() {}"), { timeout: 20_000 });
      expect(reads()).toHaveLength(1);
    } else {
      expect(view.getByTestId("code-breadcrumb").textContent).toContain(i18next.t("codeWorkspace.noFileOpen"));
      // A file the host asks for afterwards is the witness: a read the listing started comes before it.
      view.rerender(<CodeWorkspace sourcePath={source} bookId="book-1" projectName="demo" isStandalone initialTarget={{ filePath: "src/f0001.rs" }} />);
      await waitFor(() => expect(view.getByTestId("code-breadcrumb").textContent).toContain("src/f0001.rs"), { timeout: 20_000 });
      expect(reads().map((call) => call.args?.filePath)).toEqual(["src/f0001.rs"]);
    }
  }, 90_000);

  it("explaining the same selected text twice asks the model once", async () => {
    server.setDefault("chat", { kind: "text", text: JSON.stringify({ professional: "Adds one tick.", plainExplanation: "Counts up.", metaphor: "" }) });
    const source = await backend.makeSourceTree("project", { "src/main.rs": SOURCE });
    const view = render(<CodeWorkspace sourcePath={source} bookId="book-1" projectName="demo" initialTarget={{ filePath: "src/main.rs" }} />, { wrapper: QueryProvider });
    const row = await waitFor(
      () => {
        const found = view.container.querySelector('[data-line="4"]');
        expect(found?.textContent).toContain("job.run();");
        return found as HTMLElement;
      },
      { timeout: 20_000 },
    );
    const explainSelected = async () => {
      const range = document.createRange();
      range.selectNodeContents(row);
      const selection = document.getSelection() as Selection;
      selection.removeAllRanges();
      selection.addRange(range);
      await act(async () => {
        document.dispatchEvent(new Event("selectionchange"));
      });
      const button = view.container.querySelector(".source-ai-button") as HTMLButtonElement;
      expect(button.disabled).toBe(false);
      fireEvent.mouseDown(button);
      fireEvent.click(button);
    };
    await explainSelected();
    const panel = () => view.getByTestId("selection-explain-panel");
    await waitFor(() => expect(panel().textContent).toContain("Adds one tick."), { timeout: 20_000 });
    expect(systemOf(server.requests[0])).toContain("English (US) Markdown");
    expect(systemOf(server.requests[0])).not.toContain("中文");
    // The drawer shows the panel compact: the quoted code is folded until asked for.
    expect(panel().textContent).not.toContain("job.run();");
    fireEvent.click(view.getByRole("button", { name: i18next.t("aiExplain.viewSnippet") }));
    expect(panel().textContent).toContain("job.run();");
    await explainSelected();
    expect(panel().textContent).toContain("Adds one tick.");
    // A forced re-explanation is the witness: its request follows any the second ask would have sent.
    server.setDefault("chat", { kind: "text", text: JSON.stringify({ professional: "Adds two ticks.", plainExplanation: "Counts up twice.", metaphor: "" }) });
    fireEvent.click(within(panel()).getByTitle(i18next.t("aiExplain.reExplain")));
    await waitFor(() => expect(panel().textContent).toContain("Adds two ticks."), { timeout: 20_000 });
    expect(server.requests.filter((request) => request.route === "chat")).toHaveLength(2);
  }, 90_000);
});
