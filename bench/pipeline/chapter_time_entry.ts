// Benchmark body (bundled by chapter_time.mjs): a book written by the real pipeline over the real
// back end, against a stand-in model that answers at once. Every command runs in one long-lived
// back-end process (lanternfly-bench-commands), as in the application. The model's share is
// measured at the HTTP boundary and taken out; the back-end commands are timed one by one.

import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { saveBookOutline, scanProject } from "../../src/lib/backend/wrappers";
import type { ShellAnswer } from "../../src/lib/shell/shellBridge";
import { runFullBook } from "../../src/lib/pipeline/runs";
import { bookResponder } from "../../src/testing/bookAnswers.mjs";
import { startModelServer } from "../../src/testing/modelServer.mjs";
import { servePageAssets } from "../../src/testing/promptAssets";
import { installRealBackend } from "../../src/testing/realBackendShell";

export interface BenchFigures {
  chapters: number;
  sourceFiles: number;
  totalMs: number;
  modelMs: number;
  modelRequests: number;
  commands: Record<string, { count: number; ms: number; calls: number[] }>;
  // Wall time of each chapter in writing order: from the previous chapter's save to its own.
  chapterMs: number[];
  // The model's share of each chapter's wall time.
  chapterModelMs: number[];
}

// The command process: requests and answers one JSON line each, matched by id.
function startCommandProcess(program: string, env: NodeJS.ProcessEnv) {
  const child = spawn(program, [], { env, stdio: ["pipe", "pipe", "inherit"] });
  const waiting = new Map<number, { resolve: (answer: ShellAnswer) => void; reject: (error: unknown) => void }>();
  let next = 0;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const { id, answer } = JSON.parse(line) as { id: number; answer: ShellAnswer };
    if (answer.ok && answer.value === null) answer.value = undefined;
    waiting.get(id)?.resolve(answer);
    waiting.delete(id);
  });
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  void exited.then(() => {
    for (const { reject } of waiting.values()) reject(new Error(`${program} left before answering`));
    waiting.clear();
  });
  const answer = (command: string, args?: Record<string, unknown>) =>
    new Promise<ShellAnswer>((resolve, reject) => {
      const id = ++next;
      waiting.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ id, command, args: args ?? {} })}\n`);
    });
  const close = () => {
    child.stdin.end();
    return exited;
  };
  return { answer, close };
}

export async function runBench(tree: string, publicFolder: string, chapterCount: number): Promise<BenchFigures> {
  const backend = await installRealBackend({ timeoutMs: 600_000 });
  const commandProcess = startCommandProcess(process.env.LANTERNFLY_BENCH_COMMANDS as string, backend.env);
  backend.shell.answer = commandProcess.answer;
  backend.shell.invoke = (command, args) =>
    commandProcess.answer(command, args).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  const server = await startModelServer();
  const restore = servePageAssets(publicFolder);
  try {
    await backend.useModel(`${server.origin}/v1`);
    const scan = await scanProject(tree);
    const sources = scan.sourceFiles.filter((file) => /\.(ts|rs|py|go|c|cpp|java)$/.test(file));
    const chapters = Array.from({ length: chapterCount }, (_, i) => ({
      id: `c${i + 1}`,
      order: i + 1,
      title: `Chapter ${i + 1}`,
      summary: `What part ${i + 1} of the project does.`,
      keyFiles: sources.slice(i * 5, i * 5 + 5),
    }));
    // Each chapter cites real lines of its own key files, as a written chapter does.
    const citations = chapters.flatMap((chapter) => chapter.keyFiles.slice(0, 2).map((file) => `${file}:1-3`));
    server.respond("chat", bookResponder({ citations: citations.slice(0, 8) }));
    const meta = {
      id: "bench-book",
      title: "Bench",
      projectName: scan.projectName,
      sourcePath: tree,
      sourceHash: scan.sourceHash,
      version: 1,
      status: "draft",
      chapterCount,
      completedChapterCount: 0,
      depthMode: "standard",
      tokenStrategy: "unlimited",
    };
    const { bookPath } = await saveBookOutline(tree, meta, { bookTitle: "Bench", summary: "Bench book.", chapters }, { terms: [] });

    // Time the commands and the model calls from here on.
    const commands: BenchFigures["commands"] = {};
    const saveEnds: number[] = [];
    const modelAtSave: number[] = [];
    // Commands reach the back end through the bridge's `answer` when the shell has it, else `invoke`.
    const timed = <T,>(command: string, run: () => Promise<T>): Promise<T> => {
      const start = performance.now();
      return run().finally(() => {
        const entry = (commands[command] ??= { count: 0, ms: 0, calls: [] });
        entry.count += 1;
        entry.ms += performance.now() - start;
        entry.calls.push(performance.now() - start);
        if (command === "save_chapter_command") {
          saveEnds.push(performance.now());
          modelAtSave.push(modelMs);
        }
      });
    };
    const invoke = backend.shell.invoke;
    backend.shell.invoke = (command, args) => timed(command, () => invoke(command, args));
    const answer = backend.shell.answer;
    if (answer) backend.shell.answer = (command, args) => timed(command, async () => answer(command, args));
    let modelMs = 0;
    const httpFetch = backend.shell.http.fetch;
    backend.shell.http.fetch = async (input, init) => {
      const start = performance.now();
      const response = await httpFetch(input, init);
      const text = await response.text();
      modelMs += performance.now() - start;
      return new Response(text, { status: response.status, headers: response.headers });
    };

    const started = performance.now();
    // The project-map refresh after the book is once per book, not per chapter: left out here.
    await runFullBook({ ...meta, updatedAt: "", bookPath }, { refreshProject: null });
    const totalMs = performance.now() - started;

    const chapterMs = saveEnds.map((end, i) => end - (i === 0 ? started : (saveEnds[i - 1] as number)));
    const chapterModelMs = modelAtSave.map((at, i) => at - (i === 0 ? 0 : (modelAtSave[i - 1] as number)));
    return {
      chapters: chapterCount,
      sourceFiles: scan.sourceFiles.length,
      totalMs,
      modelMs,
      modelRequests: server.requests.length,
      commands,
      chapterMs,
      chapterModelMs,
    };
  } finally {
    restore();
    await server.close();
    await commandProcess.close();
    await backend.cleanup();
  }
}
