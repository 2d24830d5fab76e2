// The three tiers worked out without the model, shown as an English reader sees them: every fixed
// text is English; the project's own names (English here) are all that is inserted.

import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { extractProjectBrief, generateAdaptiveParagraphs, generateProjectTopics } from "../../lib/analyzers";
import { SAMPLE_SOURCE_PATH } from "../../lib/backend/sample/sampleIds";
import type { ProjectScanResult } from "../../types";
import { AdaptiveParagraphsTier } from "./AdaptiveParagraphsTier";
import { ProjectBriefTier } from "./ProjectBriefTier";
import { ProjectTopicsTier } from "./ProjectTopicsTier";

withInterfaceLanguage("en-US");
afterEach(cleanup);

const CJK = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/;

const project: ProjectScanResult = {
  projectName: "ledger",
  sourcePath: "/work/ledger",
  sourceHash: "0".repeat(64),
  fileCount: 5,
  totalLines: 4200,
  languages: [{ language: "Rust", lineCount: 4000 } as ProjectScanResult["languages"][number]],
  techStack: ["Cargo"],
  coreModules: ["src/engine"],
  entryFiles: ["src/main.rs"],
  sourceFiles: ["src/main.rs", "src/engine/post.rs", "src/api/routes.rs", "src/store/state.rs", "include/ledger.h"],
  directoryTree: "",
  dependencySummary: "serde, tokio",
  coreFileSummaries: [{ path: "src/engine/post.rs", preview: "pub fn post_entry() {}" } as ProjectScanResult["coreFileSummaries"][number]],
  scannedAt: "2026-01-01T00:00:00Z",
};

const chineseIn = (text: string) => text.match(new RegExp(`.{0,20}${CJK.source}.{0,20}`))?.[0] ?? null;

describe.each([
  ["a project of its own", project],
  ["the built-in sample", { ...project, projectName: "vue3-core", sourcePath: SAMPLE_SOURCE_PATH }],
])("the local tiers of %s in English", (_name, scan) => {
  const navigate = () => undefined;
  it("the brief", () => {
    const view = render(<ProjectBriefTier brief={extractProjectBrief(scan, null, {}, "en-US")} scan={scan} onNavigate={navigate} />);
    expect(chineseIn(view.getByTestId("brief-tier").textContent ?? "")).toBeNull();
  });
  it("the paragraphs", () => {
    const view = render(<AdaptiveParagraphsTier paragraphs={generateAdaptiveParagraphs(scan, "en-US")} onNavigate={navigate} />);
    expect(chineseIn(view.getByTestId("paragraphs-tier").textContent ?? "")).toBeNull();
  });
  it("the topics", () => {
    const view = render(<ProjectTopicsTier topics={generateProjectTopics(scan, "en-US")} onNavigate={navigate} />);
    expect(chineseIn(view.getByTestId("topics-tier").textContent ?? "")).toBeNull();
  });
});
