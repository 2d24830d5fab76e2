import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { BackendError, invokeCommand, type BackendErrorCode, type CommandName } from "../lib/backend/invoke";
import type { BookMeta, BookOutline } from "../types";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "./realBackend";

describeWithRealBackend("the real back end behind invokeCommand", () => {
  let backend: RealBackend;
  beforeEach(async () => {
    backend = await installRealBackend();
  });
  afterEach(async () => {
    await backend.cleanup();
  });

  it("answers with the data directory inside the throwaway XDG data folder", async () => {
    const info = await invokeCommand<{ dataDirectory?: string; currentPath?: string; path?: string }>("get_data_directory_info");
    expect(JSON.stringify(info)).toContain(backend.dataDirectory);
  });

  it("writes real files that a later command reads back", async () => {
    const source = await backend.makeSourceTree("tiny", { "src/main.rs": "fn main() {\n    println!(\"hi\");\n}\n" });
    // The back end keeps a book's meta and outline whole, so a few keys of each are enough here.
    const saved = await invokeCommand<{ bookPath: string }>("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "tiny-book", title: "Tiny", sourcePath: source } as BookMeta,
      outline: { chapters: [{ id: "c1", order: 1, title: "Start", keyFiles: ["src/main.rs"] }] } as BookOutline,
      glossary: { terms: [] },
    });
    expect(saved.bookPath.startsWith(backend.dataDirectory)).toBe(true);
    const outline = JSON.parse(await readFile(join(saved.bookPath, "outline.json"), "utf8"));
    expect(outline.chapters[0].id).toBe("c1");
    const loaded = await invokeCommand<{ outline: { chapters: { title: string }[] } }>("load_book_command", { bookPath: saved.bookPath });
    expect(loaded.outline.chapters[0]?.title).toBe("Start");
  });

  it.each<[string, string, Record<string, unknown>, RegExp]>([
    ["an unknown command", "no_such_command", {}, /no_such_command/],
    ["a command refused by its own checks", "load_book_command", { bookPath: "/definitely/not/here" }, /.+/],
  ])("rejects %s with the back end's own text", async (_name, command, args, text) => {
    // Deliberately outside the typed table: the cast lets an unknown name and free arguments through.
    const failure = await invokeCommand(command as CommandName, args as never).then(
      () => undefined,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toMatch(text);
    expect((failure as Error).message).not.toMatch(/lanternfly-invoke failed/);
  });

  it.each<[string, BackendErrorCode, (backend: RealBackend) => Promise<[CommandName, Record<string, unknown>]>, RegExp]>([
    ["a missing book", "not_found", async () => ["load_book_command", { bookPath: "/definitely/not/here" }], /^Book path not found: \/definitely\/not\/here$/],
    ["refused arguments", "invalid_argument", async () => ["load_book_command", { bookPath: 7 }], /^invalid args `bookPath` for command `load_book_command`: /],
    [
      "an IO failure",
      "io",
      async (real) => {
        const source = await real.makeSourceTree("kinds", { "src/a.ts": "export const a = 1;\n" });
        const { bookPath } = (await real.invoke("save_book_outline_command", {
          sourcePath: source,
          meta: { id: "kinds-book", title: "Kinds", sourcePath: source },
          outline: { chapters: [{ id: "c1", order: 1, title: "One", keyFiles: [] }] },
          glossary: { terms: [] },
        })) as { bookPath: string };
        await real.invoke("save_chapter_command", { bookPath, chapterId: "c1", order: 1, title: "One", content: "text" });
        await writeFile(join(bookPath, "chapters", "01-one.md"), Buffer.from([0xff, 0xfe]));
        return ["load_book_command", { bookPath }];
      },
      /^IO error: stream did not contain valid UTF-8 \(.*01-one\.md\)$/,
    ],
    [
      "a store failure",
      "store",
      async (real) => {
        await mkdir(join(real.configHome, "com.lanternfly.app"), { recursive: true });
        await writeFile(join(real.configHome, "com.lanternfly.app", "settings.json"), "{broken");
        return ["get_llm_config", {}];
      },
      /^Store error: cannot parse .*settings\.json: /,
    ],
  ])("a command's failure reaches the page as a BackendError of its code: %s", async (_name, code, arrange, text) => {
    const [command, args] = await arrange(backend);
    const failure = await invokeCommand(command, args as never).then(
      () => undefined,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(BackendError);
    expect((failure as BackendError).code).toBe(code);
    expect((failure as BackendError).message).toMatch(text);
  });

  it("delivers events raised on the page to its own listeners and records them", async () => {
    const heard: unknown[] = [];
    const stop = await backend.shell.event.listen("books-changed", (payload) => heard.push(payload));
    await backend.shell.event.emit("books-changed", { reason: "test" });
    stop();
    await backend.shell.event.emit("books-changed", { reason: "after" });
    expect(heard).toEqual([{ reason: "test" }]);
    expect(backend.emitted.map((entry) => entry.payload)).toEqual([{ reason: "test" }, { reason: "after" }]);
  });

  it("keeps stored keys in its own keyring, unseen by another test back end", async () => {
    const other = await installRealBackend();
    try {
      await backend.invoke("set_api_key", { apiKey: "sk-first-0123456789" });
      expect(await backend.invoke("get_api_key")).toBe("sk-first-0123456789");
      expect(await other.invoke("get_api_key")).toBe("");
    } finally {
      await other.cleanup();
    }
  });

  it("removes its folders and its shell on cleanup", async () => {
    const root = backend.root;
    await backend.cleanup();
    expect(existsSync(root)).toBe(false);
    expect((window as { __LANTERNFLY__?: unknown }).__LANTERNFLY__).toBeUndefined();
    backend = await installRealBackend();
  });

  it("lets a command nobody awaits finish before its folders go", async () => {
    const other = await installRealBackend();
    let settled = false;
    // As a run's index rebuild is sent: nobody waits for the answer.
    void other.shell.answer!("get_data_directory_info").finally(() => {
      settled = true;
    });
    await other.cleanup();
    expect(settled).toBe(true);
    expect(existsSync(other.root)).toBe(false);
  });
});
