// Openers of the secondary windows. Outside the desktop shell a window is a new browser tab;
// inside it, an open window of the same label is reused and brought forward.

import type { BookSummary } from "../../types";
import { failureCode } from "../backend/backendError";
import { getShell, type ShellWindowOptions } from "../shell/shellBridge";
import { emitCodeNavigate, emitReaderNavigate } from "./events";
import {
  codeWindowLabel,
  projectMapWindowLabel,
  readerWindowLabel,
  representationWindowLabel,
  type RepresentationTier,
} from "./labels";
import { codeWindowUrl, projectMapWindowUrl, readerWindowUrl, representationWindowUrl } from "./pageParams";
import { codeWindowTitle, projectMapWindowTitle, readerWindowTitle, representationWindowTitle } from "./titles";

interface WindowSize {
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
}

const READER_WINDOW_SIZE: WindowSize = { width: 1400, height: 900, minWidth: 960, minHeight: 640 };
const CODE_WINDOW_SIZE: WindowSize = { width: 1440, height: 900, minWidth: 960, minHeight: 640 };
const PROJECT_MAP_WINDOW_SIZE: WindowSize = { width: 1200, height: 900, minWidth: 880, minHeight: 640 };
const REPRESENTATION_WINDOW_SIZE: WindowSize = { width: 1300, height: 850, minWidth: 900, minHeight: 600 };

/**
 * Why a window did not open: `notPermitted` when the shell refused the window the permission (only
 * restarting the application helps), `failed` for anything else. The view words it; `message` is
 * the shell's own text, empty when it gave none.
 */
export type WindowOpenFailureKind = "notPermitted" | "failed";

export class WindowOpenError extends Error {
  readonly kind: WindowOpenFailureKind;

  constructor(kind: WindowOpenFailureKind, message: string) {
    super(message);
    this.name = "WindowOpenError";
    this.kind = kind;
  }
}

/** The failure of opening a window as a kind: the shell's permission refusal carries the code `unauthorised`. */
export function windowOpenFailureKind(cause: unknown): WindowOpenFailureKind {
  if (cause instanceof WindowOpenError) return cause.kind;
  const code = typeof cause === "object" && cause !== null ? (cause as { code?: unknown }).code : undefined;
  return failureCode(code) === "unauthorised" ? "notPermitted" : "failed";
}

/** Asks the shell for a new window and waits until it exists or its creation failed. */
async function createShellWindow(label: string, options: ShellWindowOptions): Promise<void> {
  const shell = getShell();
  if (!shell) throw new WindowOpenError("failed", "");
  try {
    await shell.window.create(label, options);
  } catch (cause) {
    if (cause instanceof Error) throw cause;
    if (typeof cause === "string" && cause.trim() !== "") throw new Error(cause);
    throw new WindowOpenError(windowOpenFailureKind(cause), "");
  }
}

function openBrowserTab(url: string): void {
  window.open(url, "_blank", "noopener,noreferrer");
}

async function bringForward(label: string): Promise<void> {
  const shell = getShell();
  if (!shell) return;
  await shell.window.show(label);
  await shell.window.focus(label);
}

/**
 * Reuses the window with this label (after `whenOpen` ran) or creates it; returns once it is
 * shown and focused. Outside the shell, opens a browser tab.
 */
async function openOrReuse(
  label: string,
  url: string,
  title: string,
  size: WindowSize,
  whenOpen?: () => Promise<void>,
): Promise<void> {
  const shell = getShell();
  if (!shell) {
    openBrowserTab(url);
    return;
  }
  const labels = await shell.window.list();
  if (labels.includes(label)) {
    await whenOpen?.();
  } else {
    await createShellWindow(label, { url, title, ...size, center: true });
  }
  await bringForward(label);
}

export async function openReaderWindow(
  book: Pick<BookSummary, "id" | "bookPath" | "title">,
  options: { sectionId?: string } = {},
): Promise<void> {
  const { sectionId } = options;
  await openOrReuse(
    readerWindowLabel(book.id),
    readerWindowUrl({ bookId: book.id, bookPath: book.bookPath, sectionId }),
    readerWindowTitle(book.title),
    READER_WINDOW_SIZE,
    sectionId ? () => emitReaderNavigate({ bookId: book.id, sectionId }) : undefined,
  );
}

interface OpenCodeWindowOptions {
  /** The interface language of the opening view, for the window's title. */
  language: string;
  bookId: string;
  sourcePath: string;
  projectName?: string;
  bookPath?: string;
  filePath?: string;
  startLine?: number;
  endLine?: number;
}

export async function openCodeWindow(options: OpenCodeWindowOptions): Promise<void> {
  const { bookId, sourcePath, filePath } = options;
  await openOrReuse(
    codeWindowLabel(bookId),
    codeWindowUrl(options),
    codeWindowTitle(options.language, options.projectName),
    CODE_WINDOW_SIZE,
    filePath
      ? () =>
          emitCodeNavigate({
            bookId,
            sourcePath,
            filePath,
            startLine: options.startLine || undefined,
            endLine: options.endLine || undefined,
          })
      : undefined,
  );
}

/**
 * Opens the project map's window. A failure rejects with a WindowOpenError whose kind the view
 * words (a refused permission, or any other failure with the shell's text kept as its message).
 */
export async function openProjectMapWindow(options: {
  language: string;
  bookId: string;
  sourcePath: string;
  projectName?: string;
  bookPath?: string;
}): Promise<void> {
  try {
    await openOrReuse(
      projectMapWindowLabel(options.bookId),
      projectMapWindowUrl(options),
      projectMapWindowTitle(options.language, options.projectName),
      PROJECT_MAP_WINDOW_SIZE,
    );
  } catch (error) {
    console.warn("Failed to open the project map window:", error);
    if (error instanceof WindowOpenError) throw error;
    const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
    throw new WindowOpenError(windowOpenFailureKind(error), message);
  }
}

export async function openRepresentationWindow(
  tier: RepresentationTier,
  sourcePath: string,
  projectName: string,
  language: string,
): Promise<void> {
  await openOrReuse(
    representationWindowLabel(tier, sourcePath, projectName),
    representationWindowUrl({ tier, sourcePath, projectName }),
    representationWindowTitle(language, tier, projectName),
    REPRESENTATION_WINDOW_SIZE,
  );
}
