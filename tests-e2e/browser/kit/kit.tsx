// A test page that mounts the shared rendering components one scene at a time (chosen by the
// page's query), for the Chromium checks and the benchmarks. Data comes from whatever shell the
// page runs under: the real back end through a bridge the harness installs, or the in-page sample.

import "../../../src/styles/index.css";
import { useEffect, useState, type ReactElement } from "react";
import { createRoot } from "react-dom/client";
import { initInterfaceLanguage } from "../../../src/i18n";
import { listProjectFiles, loadBook, readSourceFile, SAMPLE_SOURCE_PATH } from "../../../src/lib/backend";
import { getSampleBookContent } from "../../../src/lib/backend/sample/sampleContent";
import { prepareChapterMarkdown, type FactMarker } from "../../../src/lib/citations";
import { applyStoredTheme, ThemeProvider } from "../../../src/styles/theme";
import { ChapterCredibility, ChapterMarkdown, ChapterPreview, FileTree, MermaidDiagram, SourceViewer } from "../../../src/components";
import type { SelectionDetail } from "../../../src/lib/selection";
import { QueryProvider } from "../../../src/components/query";
import { KnowledgeSearch } from "../../../src/views/code/KnowledgeSearch";
import { ProjectMapView } from "../../../src/views/map/ProjectMapView";
import { ReaderWindow } from "../../../src/views/reader/ReaderWindow";
import { IncrementalUpdateDialog } from "../../../src/views/workspace/IncrementalUpdateDialog";
import { buildMapDiagrams } from "../../../src/lib/projectMap";
import { CodeWorkspace } from "../../../src/views/code/CodeWorkspace";
import { SavedChapterPreview } from "../../../src/views/workspace/SavedChapterPreview";
import type { IncrementalChangeReport, LoadedChapter, ProjectMap } from "../../../src/types";
import hostile from "../../../src/components/fixtures/hostileChapter.md?raw";
import safe from "../../../src/components/fixtures/safeChapter.md?raw";

const params = new URLSearchParams(location.search);
const scene = params.get("scene") ?? "chapter";
const source = params.get("source") ?? "";
const record = window as unknown as Record<string, unknown>;
record.__kitEvents = [];
const note = (event: unknown) => (record.__kitEvents as unknown[]).push(event);

function ChapterScene() {
  const which = params.get("file") ?? "safe";
  const sample = which === "sample";
  const text = sample ? getSampleBookContent("en-US").chapters[0]!.content : which === "hostile" ? hostile : safe;
  const sourcePath = sample ? SAMPLE_SOURCE_PATH : source;
  const onFactClick = (marker: FactMarker) => note({ factClick: marker });
  return (
    <article style={{ maxWidth: 880, margin: "0 auto", padding: 24 }}>
      <ChapterMarkdown content={prepareChapterMarkdown(text, "en-US")} sourcePath={sourcePath} onFactClick={onFactClick} highlightQuery={params.get("q") ?? undefined} />
      <ChapterCredibility content={text} sourcePath={sourcePath} onNavigateToFact={onFactClick} />
    </article>
  );
}

const DIAGRAM = `flowchart LR
  Reader[Reader (UI)] -->|asks| Dispatcher{Command table}
  Dispatcher --> Store[(Book store)]
  Dispatcher --> Scanner[Source scanner: tree]`;
const SEQUENCE = "sequenceDiagram\n  participant Page\n  participant Shell\n  Page->>Shell: invoke(command)\n  Shell-->>Page: JSON answer";
const BROKEN = "flowchart LR\n  A -->> B ((( ]]";

function DiagramScene() {
  return (
    <div style={{ maxWidth: 900, margin: "0 auto", padding: 24 }}>
      <div data-testid="good">
        <MermaidDiagram chart={DIAGRAM} />
      </div>
      <div data-testid="sequence">
        <MermaidDiagram chart={SEQUENCE} variant="project-map" size="compact" />
      </div>
      <div data-testid="broken">
        <MermaidDiagram chart={BROKEN} />
      </div>
    </div>
  );
}

function ViewerScene() {
  const [file, setFile] = useState<{ content: string; totalLines: number; language: string; path: string; symbols: [] } | null>(null);
  const filePath = params.get("path") ?? "src/lib.rs";
  useEffect(() => {
    if (params.get("generate")) {
      const count = Number(params.get("generate"));
      const lines = Array.from({ length: count }, (_, i) =>
        i % 10 === 0 ? `// block ${i}: helper functions` : `export function helper${i}(value: number, label = "n${i}"): string { return \`\${label}:\${value * ${i}}\`; }`,
      );
      record.__kitStarted = performance.now();
      setFile({ content: lines.join("\n"), totalLines: count, language: "typescript", path: "bench/generated.ts", symbols: [] });
      return;
    }
    void readSourceFile(source, filePath, "zh-CN").then((view) => setFile({ ...view, symbols: [] }));
  }, [filePath]);
  if (!file) return <div>loading</div>;
  return (
    <div style={{ height: "90vh", padding: 12 }}>
      <SourceViewer
        filePath={file.path}
        content={file.content}
        totalLines={file.totalLines}
        language={file.language}
        bookReferencedRanges={[{ startLine: 1, endLine: 3 }]}
        bookFacts={[{ startLine: 1, endLine: 3, chapterTitle: "Greeting" }]}
        onSelectionChange={(detail: SelectionDetail | null) => note({ selection: detail })}
        onAiExplainSelection={(detail: SelectionDetail) => note({ explain: detail })}
      />
    </div>
  );
}

function TreeScene() {
  const [files, setFiles] = useState<string[] | null>(null);
  useEffect(() => {
    void listProjectFiles(source).then((list) => setFiles(list.files));
  }, []);
  return (
    <div style={{ width: 320, height: "90vh" }}>
      <FileTree files={files ?? []} loading={files === null} activeFile={params.get("active")} onSelectFile={(path) => note({ file: path })} />
    </div>
  );
}

function PreviewScene() {
  return (
    <div style={{ padding: 24 }}>
      <ChapterPreview
        sourcePath={source}
        chapter={{ chapterId: "c1", order: 1, title: "Greeting", content: safe, factValidation: { valid: [{ path: "src/lib.rs", startLine: 1, endLine: 3, raw: "[FACT:src/lib.rs:1-3]" }], invalid: [] } }}
      />
    </div>
  );
}

// The book workspace's preview of the last chapter of the book named by the query, counted by the back end.
function SavedPreviewScene() {
  const [chapter, setChapter] = useState<LoadedChapter | null>(null);
  useEffect(() => {
    void loadBook(params.get("book") ?? "", "zh-CN").then((book) => setChapter([...book.chapters].sort((a, b) => b.order - a.order)[0] ?? null));
  }, []);
  if (!chapter) return <div>loading</div>;
  return (
    <QueryProvider>
      <div style={{ padding: 24 }}>
        <SavedChapterPreview sourcePath={source} chapter={chapter} />
      </div>
    </QueryProvider>
  );
}

// The code window's workspace over the book and file named by the query, with the citations drawer open.
function CodeScene() {
  const start = Number(params.get("start") ?? 0) || undefined;
  const end = Number(params.get("end") ?? 0) || undefined;
  return (
    <QueryProvider>
      <div style={{ height: "96vh", display: "flex", flexDirection: "column" }}>
        <CodeWorkspace sourcePath={source} bookPath={params.get("book") ?? undefined} bookId="kit-book" projectName="server" isStandalone initialTarget={{ filePath: params.get("path") ?? "", startLine: start, endLine: end }} />
      </div>
    </QueryProvider>
  );
}

function BenchDiagramsScene() {
  const count = Number(params.get("count") ?? 30);
  const chapter = Array.from({ length: count }, (_, i) => `## Part ${i}\n\nText ${i}.\n\n\`\`\`mermaid\nflowchart LR\n  A${i}[Start ${i}] --> B${i}{Check ${i}}\n  B${i} -->|yes| C${i}[Done (${i})]\n  B${i} -->|no| D${i}[Retry]\n  D${i} --> A${i}\n\`\`\`\n`).join("\n");
  record.__kitStarted = performance.now();
  return <ChapterMarkdown content={chapter} sourcePath="" />;
}

// The book workspace's knowledge palette over the book named by the query, until it closes.
function PaletteScene() {
  const [open, setOpen] = useState(true);
  const close = () => {
    note({ closed: true });
    setOpen(false);
  };
  if (!open) return <div data-testid="palette-closed" />;
  return (
    <QueryProvider>
      <KnowledgeSearch
        isOpen
        bookPath={params.get("book") ?? ""}
        projectName="demo"
        onClose={close}
        onNavigateToCode={(target) => note({ code: target })}
        onNavigateToChapter={(chapterId) => note({ chapter: chapterId })}
      />
    </QueryProvider>
  );
}

// A map whose titles hold inline code and names from code, with its first step open.
function MapScene() {
  const modules = [
    { id: "mod-dict", title: "The `dict` table", summary: "", coreFocus: "Keys compared through `dictSdsKeyCompare`", keyFiles: ["src/dict.c"], dependsOn: [], order: 1 },
    { id: "mod-init", title: "Package `__init__`", summary: "", coreFocus: "Wires `$ZodArrayInternals` at import", keyFiles: ["pkg/__init__.py"], dependsOn: ["mod-dict"], order: 2 },
  ];
  const layers = [{ id: "layer-core", name: "Core", description: "Storage and startup", moduleIds: ["mod-dict", "mod-init"] }];
  const learningPath = [
    { id: "s1", kind: "module", title: "Read `dictSdsKeyCompare` in redis-cli", whyFirst: "Every lookup goes through `dictSdsKeyCompare`.", afterReading: "How keys are compared." },
    { id: "s2", kind: "module", title: "Then `__init__` and _private_ helpers" },
  ];
  const map: ProjectMap = {
    version: 1,
    builtAt: "2026-01-01T00:00:00.000Z",
    overview: { projectName: "demo", bookTitle: "demo", summary: "", oneLiner: "A key-value server and its `dict`.", techStack: ["C", "Python"] },
    layers,
    modules,
    learningPath,
    conceptDistribution: [],
    keyFunctions: [],
    diagrams: buildMapDiagrams(layers, modules, learningPath),
  };
  useEffect(() => {
    document.querySelector<HTMLButtonElement>("[data-step-id='s1'] button")?.click();
  }, []);
  return (
    <div style={{ maxWidth: 1100, margin: "0 auto", padding: 24 }}>
      <ProjectMapView map={map} scan={null} loading={false} canJumpToBook />
    </div>
  );
}

// The change check's dialog over a report as the back end words it; `report` picks the case.
function IncrementalScene() {
  const kind = params.get("report") ?? "full";
  const ids = kind === "full" ? ["ch-1", "ch-2", "ch-3", "ch-4"] : kind === "incremental" ? ["ch-2"] : [];
  const recommendation =
    kind === "full"
      ? "检测到变更波及 4/4 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。"
      : kind === "incremental"
        ? "检测到 1 个文件发生变动，级联影响 1/4 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。"
        : "当前源码与书籍版本完全一致，无需更新。";
  const report: IncrementalChangeReport = {
    bookId: "b",
    oldSourceHash: "a".repeat(64),
    newSourceHash: (kind === "none" ? "a" : "b").repeat(64),
    changedFiles: ids.length ? ["src/dict.c"] : [],
    affectedChapterIds: ids,
    affectedChapterTitles: ids.map((id, index) => `第 ${index + 1} 章 · Read \`dictSdsKeyCompare\` (${id})`),
    totalChapters: 4,
    canIncremental: true,
        sourceChanged: kind !== "none",
    recommendation,
  };
  const [chosen, setChosen] = useState(ids);
  return <IncrementalUpdateDialog report={report} chosenIds={chosen} onChosenIdsChange={setChosen} onClose={() => note({ closed: true })} onRunIncremental={() => undefined} onRunFull={() => undefined} />;
}

// The reader window over the book named by the query, at the section it names.
function ReaderScene() {
  return (
    <QueryProvider>
      <ReaderWindow bookId={params.get("bookId") ?? ""} bookPath={params.get("book") ?? ""} initialSectionId={params.get("section") ?? undefined} />
    </QueryProvider>
  );
}

const SCENES: Record<string, () => ReactElement> = {
  map: MapScene,
  incremental: IncrementalScene,
  reader: ReaderScene,
  chapter: ChapterScene,
  diagrams: DiagramScene,
  viewer: ViewerScene,
  tree: TreeScene,
  preview: PreviewScene,
  palette: PaletteScene,
  "saved-preview": SavedPreviewScene,
  code: CodeScene,
  "bench-diagrams": BenchDiagramsScene,
};

applyStoredTheme();
void initInterfaceLanguage().then(() => {
  const Scene = SCENES[scene] ?? ChapterScene;
  createRoot(document.getElementById("root")!).render(
    <ThemeProvider>
      <Scene />
    </ThemeProvider>,
  );
});
