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
import { CodeWorkspace } from "../../../src/views/code/CodeWorkspace";
import { SavedChapterPreview } from "../../../src/views/workspace/SavedChapterPreview";
import type { LoadedChapter } from "../../../src/types";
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
    void readSourceFile(source, filePath).then((view) => setFile({ ...view, symbols: [] }));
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
    void loadBook(params.get("book") ?? "").then((book) => setChapter([...book.chapters].sort((a, b) => b.order - a.order)[0] ?? null));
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

const SCENES: Record<string, () => ReactElement> = {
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
