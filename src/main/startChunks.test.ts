// @vitest-environment node
// What each window parses before its first screen: the chunks its entry and its view import
// statically. Libraries and views the first screen doesn't show must stay behind a lazy import;
// one static import from the wrong module pulls them back into every start.

import { beforeAll, describe, expect, it } from "vitest";
import { build, type Rollup } from "vite";

type Chunk = Rollup.OutputChunk;

let chunks: Map<string, Chunk>;

beforeAll(async () => {
  const built = await build({ root: process.cwd(), logLevel: "silent", build: { write: false } });
  const outputs = [built].flat() as Rollup.RollupOutput[];
  chunks = new Map(outputs.flatMap((result) => result.output).filter((item): item is Chunk => item.type === "chunk").map((chunk) => [chunk.fileName, chunk]));
}, 240_000);

/** The module ids loaded with the entry and the view whose module path matches `view`. */
function startModules(view: RegExp): string[] {
  const starts = [...chunks.values()].filter((chunk) => chunk.isEntry || (chunk.isDynamicEntry && view.test(chunk.facadeModuleId ?? "")));
  expect(starts.filter((chunk) => !chunk.isEntry)).toHaveLength(1);
  const seen = new Set<string>();
  const visit = (name: string) => {
    const chunk = chunks.get(name);
    if (!chunk || seen.has(name)) return;
    seen.add(name);
    chunk.imports.forEach(visit);
  };
  starts.forEach((chunk) => visit(chunk.fileName));
  return [...seen].flatMap((name) => chunks.get(name)!.moduleIds).map((id) => id.replace(/^.*?\/(node_modules|src)\//, "$1/"));
}

const LATE_LIBRARIES = /^node_modules\/(mermaid|shiki|@shikijs|katex|cytoscape|react-markdown|micromark|remark-|rehype-|ai|@ai-sdk|zod|dompurify|jszip)\//;

describe("what a window loads before its first screen", () => {
  it("the main window starts with the home page, its shelf and shell only", () => {
    const modules = startModules(/\/src\/main\/MainWindow\.tsx$/);
    expect(modules).toContain("src/views/home/HomePage.tsx");
    const late = modules.filter(
      (id) =>
        LATE_LIBRARIES.test(id) ||
        /^src\/views\/(reader|code|map|project|settings|account|workspace)\//.test(id) ||
        /^src\/lib\/(mermaid|highlight|export|explanations|presentation|projectMap)\//.test(id) ||
        /^src\/lib\/backend\/sample\/(sampleContent|texts)/.test(id) ||
        // The run store and the rules telling a live run from a dead one are the shelf's; the rest of
        // the pipeline writes books.
        (/^src\/lib\/pipeline\//.test(id) && !/\/(pipelineStore|abort|runLiveness)\.ts$/.test(id)) ||
        /^src\/i18n\/locales\//.test(id),
    );
    expect(late).toEqual([]);
  });

  it("the reader window starts without the pipeline, the model client or the main window's areas", () => {
    const modules = startModules(/\/src\/views\/reader\/index\.ts$/);
    const late = modules.filter(
      (id) =>
        /^node_modules\/(ai|@ai-sdk|zod)\//.test(id) ||
        /^src\/views\/(home|shelf|workspace|project|settings|account|map)\//.test(id) ||
        // The book's own front matter and whether a live run still writes it are read there; the rest
        // of the pipeline writes books.
        (/^src\/lib\/pipeline\//.test(id) && !/\/(pipelineStore|abort|runLiveness|frontMatterTexts|localFrontMatter)\.ts$/.test(id)),
    );
    expect(late).toEqual([]);
  });
});
