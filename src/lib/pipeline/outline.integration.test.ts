// Outline and topic outline generation against the real back end (scan and key-file validation)
// and the stand-in model answering the messy shapes real models produce.

import { expect, it, vi } from "vitest";
import { setUpModelAndBackend } from "../../testing/modelAndBackend";
import { describeWithRealBackend } from "../../testing/realBackend";
import { scanProject } from "../backend/wrappers";
import { buildDraftBook, generateOutline } from "./outline";
import { generateTopicOutline } from "./topic";

const TREE: Record<string, string> = {
  "src/main.rs": "fn main() {}\n",
  "src/scheduler/queue.rs": "pub struct Queue;\n",
  "src/net/socket.rs": "pub fn open() {}\n",
  "src/util.rs": "pub fn help() {}\n",
  "docs/notes.md": "notes\n",
};

const MESSY_OUTLINE = {
  bookTitle: " Inside the Project ",
  summary: "How the project fits together.",
  chapters: {
    first: { id: "intro", order: "1.", title: "Start", summary: "Entry", keyFiles: ["src\\main.rs", "/etc/passwd", "../up.rs"] },
    second: { id: "intro", order: 2, title: "Queue", summary: "Tasks", keyFiles: "queue.rs" },
    third: { id: "net", order: 3, title: "Network", summary: "Sockets", keyFiles: ["nowhere/missing.rs"] },
  },
  glossary: [
    { term: "Queue", definition: "Holds tasks", firstChapterId: "2", plainExplanation: " " },
    { term: "Socket", definition: "An endpoint", firstChapterId: "unknown-id" },
  ],
};

const env = setUpModelAndBackend();

describeWithRealBackend("outlines over the real back end", () => {
  vi.setConfig({ testTimeout: 240_000 });

  it("repairs a messy outline: duplicate ids, backslash paths, bare names, unknown files, paths outside the tree", async () => {
    env.server.script("chat", { kind: "text", text: JSON.stringify(MESSY_OUTLINE) });
    const source = await env.backend.makeSourceTree("messy", TREE);
    const scan = await scanProject(source, "zh-CN");
    const result = await generateOutline({ scan, depthMode: "standard", readerProfile: "experienced", bookLanguage: "en-US" });

    expect(env.server.requests).toHaveLength(1);
    expect(env.server.requests[0]!.body?.temperature).toBe(0.3);
    const validate = env.backend.calls.find((call) => call.command === "validate_key_files_command");
    expect(validate?.args?.keyFiles).toEqual(["src/main.rs", "queue.rs", "nowhere/missing.rs"]);

    const chapters = result.outline.chapters;
    expect(chapters.map((c) => [c.id, c.order, c.keyFiles, c.status])).toEqual([
      ["intro", 1, ["src/main.rs"], "pending"],
      ["intro-2", 2, ["src/scheduler/queue.rs"], "pending"],
      // Nothing matched and the tree has too few source files for a third group of three.
      ["net", 3, [], "pending"],
    ]);
    expect(result.outline.bookTitle).toBe("Inside the Project");
    expect(chapters[0]!.estimatedInputTokens).toBe(75_000);
    expect(chapters[0]!.estimatedOutputTokens).toBe(8192);
    expect(result.glossary.terms.map((t) => [t.term, t.firstChapterId, t.plainExplanation])).toEqual([
      ["Queue", "intro-2", "Holds tasks"],
      ["Socket", "intro", "An endpoint"],
    ]);
    // The book records the model the configured provider was asked for, not a fixed name.
    expect(env.server.requests[0]!.body?.model).toBe("stand-in-chat");
    expect(result).toMatchObject({ modelId: "stand-in-chat", promptVersion: "architecture-v2" });

    const draft = buildDraftBook({
      bookId: "b1",
      scan,
      outline: result.outline,
      glossary: result.glossary,
      depthMode: "standard",
      readerProfile: "experienced",
      modelId: result.modelId,
    });
    expect(Object.keys(draft.meta).slice(0, 5)).toEqual(["id", "title", "projectName", "sourcePath", "sourceHash"]);
    expect(draft.meta).toMatchObject({ status: "draft", chapterCount: 3, bookType: "general", bookLanguage: "zh-CN", promptVersion: "architecture-v2" });
    expect(draft.meta.modelId).toBe("stand-in-chat");
    expect(draft.meta.cacheKeyPrefix).toBe(`architecture-v2:stand-in-chat:${scan.sourceHash}:standard:experienced`);
  });

  it("fails with the model's HTTP error when the service refuses", async () => {
    env.server.script("chat", { kind: "status", status: 401, body: '{"error":{"message":"bad key"}}' }, { kind: "status", status: 401, body: '{"error":{"message":"bad key"}}' });
    const source = await env.backend.makeSourceTree("refused", TREE);
    const scan = await scanProject(source, "zh-CN");
    await expect(generateOutline({ scan, depthMode: "quick", readerProfile: "beginner", bookLanguage: "zh-CN" })).rejects.toThrow(/bad key|401|结构化/);
  });

  it("plans a topic book from the files whose paths hold the topic, with the topic prefix and matched-file fallback", async () => {
    env.server.script("chat", {
      kind: "text",
      text: JSON.stringify({
        bookTitle: "Queues",
        summary: "S",
        chapters: [
          { id: "a", title: "A", summary: "S", keyFiles: ["src/scheduler/queue.rs"] },
          { id: "b", title: "B", summary: "S", keyFiles: ["gone.rs"] },
        ],
        glossary: null,
      }),
    });
    const source = await env.backend.makeSourceTree("topic", TREE);
    const scan = await scanProject(source, "zh-CN");
    const result = await generateTopicOutline({ topic: "scheduler", scan, existingBooks: [], depthMode: "deep", readerProfile: "experienced" });
    expect(result.topicKnowledge.matchedFiles[0]).toBe("src/scheduler/queue.rs");
    // "scheduler" is not cut into pieces, so unrelated files do not match.
    expect(result.topicKnowledge.matchedFiles).not.toContain("src/net/socket.rs");
    expect(result.outline.bookTitle).toBe("【专题】Queues");
    // The chapter at position 1 lost its only key file: it takes two matched files from 2 × 1 modulo their number.
    const matched = result.topicKnowledge.matchedFiles;
    const start = 2 % matched.length;
    expect(result.outline.chapters[1]!.keyFiles).toEqual(matched.slice(start, start + 2));
    expect(result.outline.chapters[1]!.keyFiles.length).toBeGreaterThan(0);
    const prompt = (env.server.requests[0]!.body?.messages as { role: string; content: string }[]).find((m) => m.role === "user")!.content;
    expect(prompt).toContain("### 6. 重点推荐分析的源码真实路径");
    expect(prompt).toContain("`src/scheduler/queue.rs`");
    expect(result.promptVersion).toBe("topic-book-v1");
  });

  it.each([
    ["general", "standin-model"],
    ["topic", "other-custom-model"],
  ])("a %s outline records the configured custom model %s", async (kind, model) => {
    await env.backend.useModel(`${env.server.origin}/v1`, model);
    env.server.script("chat", {
      kind: "text",
      text: JSON.stringify({ bookTitle: "T", summary: "S", chapters: [{ id: "a", title: "A", summary: "S", keyFiles: ["src/main.rs"] }], glossary: [] }),
    });
    const source = await env.backend.makeSourceTree(`model-${kind}`, TREE);
    const scan = await scanProject(source, "zh-CN");
    const settings = { depthMode: "standard", readerProfile: "experienced" };
    const result =
      kind === "general"
        ? await generateOutline({ scan, ...settings, bookLanguage: "en-US" })
        : await generateTopicOutline({ topic: "scheduler", scan, existingBooks: [], ...settings });
    expect(env.server.requests[0]!.body?.model).toBe(model);
    expect(result.modelId).toBe(model);
    const draft = buildDraftBook({ bookId: "b", scan, outline: result.outline, glossary: result.glossary, ...settings, modelId: result.modelId, promptVersion: result.promptVersion });
    expect(draft.meta.modelId).toBe(model);
    expect(String(draft.meta.cacheKeyPrefix).split(":")[1]).toBe(model);
  });
});
