// The typed client checked by the compiler: every line marked @ts-expect-error must fail to compile
// (tsc reports an unused marker otherwise), so a client that accepted a wrong name, a misspelt or
// missing argument key or a wrong argument type fails `npm run build`. The test run checks the
// accepted forms reach the in-page back end with their arguments intact.
import { describe, expect, it } from "vitest";
import { invokeCommand } from "./invoke";

async function refusedByTheCompiler(): Promise<void> {
  // @ts-expect-error a name the command table lacks
  await invokeCommand("get_app_path");
  // @ts-expect-error a misspelt optional key
  await invokeCommand("resolve_clone_destination_command", { url: "u", parentDirectory: "/p" });
  // @ts-expect-error a misspelt required key
  await invokeCommand("load_book_command", { bookpath: "/b" });
  // @ts-expect-error a required key missing
  await invokeCommand("save_chapter_command", { bookPath: "b", chapterId: "c", order: 1, title: "t" });
  // @ts-expect-error an argument of the wrong type
  await invokeCommand("save_chapter_command", { bookPath: "b", chapterId: "c", order: "1", title: "t", content: "" });
  // @ts-expect-error arguments given to a command that takes none
  await invokeCommand("get_app_paths", { any: 1 });
  // @ts-expect-error a command with required arguments sent without any
  await invokeCommand("load_book_command");
}

// Never run: the compiler is its only reader.
void refusedByTheCompiler;

describe("the typed command client", () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ["no arguments", () => invokeCommand("get_app_paths"), { appDataDir: expect.any(String) }],
    ["optional arguments left out", () => invokeCommand("resolve_clone_destination_command", { url: "u" }), expect.objectContaining({ repoName: expect.any(String) })],
    ["optional arguments as null", () => invokeCommand("clone_git_repository_command", { url: "u", targetDir: "/t", branch: null, depth: null }), expect.objectContaining({ sourcePath: "/t" })],
  ])("accepts %s", async (_name, call, expected) => {
    await expect(call()).resolves.toEqual(expected);
  });
});
