import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { invokeCommand, type CommandName } from "../lib/backend/invoke";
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
    const saved = await invokeCommand<{ bookPath: string }>("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "tiny-book", title: "Tiny", sourcePath: source },
      outline: { chapters: [{ id: "c1", order: 1, title: "Start", keyFiles: ["src/main.rs"] }] },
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
});
