// Bundles the front end's AI SDK (streamText and the OpenAI-compatible provider) into one script
// that a test hands to the page, so the SDK runs in the real window against the shell's fetch.

import { rolldown } from "rolldown";
import { writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { repoRoot } from "./app.mjs";

export async function bundleAiSdk() {
  const folder = mkdtempSync(join(tmpdir(), "lanternfly-ai-entry-"));
  const entry = join(folder, "entry.mjs");
  writeFileSync(
    entry,
    `import { streamText } from "ai";
     import { createOpenAI } from "@ai-sdk/openai";
     window.__testAi = { streamText, createOpenAI };`,
  );
  try {
    const bundle = await rolldown({
      input: entry,
      platform: "browser",
      cwd: repoRoot,
      resolve: { modules: [join(repoRoot, "node_modules")] },
      logLevel: "silent",
    });
    const { output } = await bundle.generate({ format: "iife" });
    await bundle.close();
    return output[0].code;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
