// The book workspace's learning, source-code and search slots, filled with the code area's views
// (loaded when first shown). Chapters open in the reader window, the map in its own window.

import { lazy, Suspense } from "react";
import { windowOpenFailureText } from "../components/failureTexts";
import { i18next } from "../i18n";
import { showText } from "../i18n/liveText";
import { openProjectMapWindow, openReaderWindow } from "../lib/windows";
import type { BookSummary } from "../types";
import type { WorkspaceSlotContext } from "../views/workspace";

const CodeWorkspace = lazy(() => import("../views/code").then((module) => ({ default: module.CodeWorkspace })));
const KnowledgeSearch = lazy(() => import("../views/code").then((module) => ({ default: module.KnowledgeSearch })));
const LearningPath = lazy(() => import("../views/code").then((module) => ({ default: module.LearningPath })));

function openChapter(book: BookSummary, chapterId: string): void {
  openReaderWindow(book, { sectionId: chapterId }).catch((error) => console.warn("Failed to open the reader window:", error));
}

export function renderCodeWorkspace(context: WorkspaceSlotContext) {
  const book = context.summary;
  return (
    <Suspense fallback={null}>
      <CodeWorkspace sourcePath={book.sourcePath} bookPath={book.bookPath} projectName={book.projectName} bookId={book.id} initialTarget={context.codeTarget ?? undefined} />
    </Suspense>
  );
}

export function renderLearningPath(context: WorkspaceSlotContext) {
  const book = context.summary;
  return (
    <Suspense fallback={null}>
      <LearningPath
        bookId={book.id}
        projectName={book.projectName}
        projectMap={context.projectMap}
        loading={context.projectMapLoading}
        onNavigateToCode={context.goToCode}
        onNavigateToChapter={(chapterId) => openChapter(book, chapterId)}
        onOpenProjectMap={() =>
          openProjectMapWindow({ language: i18next.language, bookId: book.id, sourcePath: book.sourcePath, projectName: book.projectName, bookPath: book.bookPath }).catch((error: unknown) =>
            window.alert(showText(i18next.t, windowOpenFailureText(error))),
          )
        }
      />
    </Suspense>
  );
}

export function renderSearchPalette(context: WorkspaceSlotContext & { open: boolean; onClose: () => void }) {
  const book = context.summary;
  if (!context.open) return null;
  return (
    <Suspense fallback={null}>
      <KnowledgeSearch
        isOpen={context.open}
        onClose={context.onClose}
        bookPath={book.bookPath}
        projectName={book.projectName}
        onNavigateToCode={context.goToCode}
        onNavigateToChapter={(chapterId) => openChapter(book, chapterId)}
        onNavigateToLearningStep={() => context.goToLearning()}
      />
    </Suspense>
  );
}
