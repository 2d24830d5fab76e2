// The reader's position in one book: the first section shown when the book opens, the read list,
// and the scroll offset kept per section.

import { useCallback, useEffect, useRef, useState } from "react";
import type { ReaderSection } from "../../lib/sections";
import {
  chooseFirstSection,
  loadReadingStateQuietly,
  markSectionRead,
  readReadingPosition,
  readSectionList,
  syncReadingState,
  writeReadingPosition,
} from "../../lib/sections";

interface ReadingPositionState {
  currentId: string | undefined;
  readIds: string[];
  /** Shows a section by the user's choice: position, read list and the back end's state follow. */
  select: (sectionId: string) => void;
}

export function useReadingPosition(
  bookId: string,
  bookPath: string,
  sections: ReaderSection[],
  jumpTo: string | undefined,
  onJumpHandled: (() => void) | undefined,
): ReadingPositionState {
  const [currentId, setCurrentId] = useState<string | undefined>(undefined);
  const [readIds, setReadIds] = useState<string[]>([]);
  const readRef = useRef<string[]>([]);
  const chosenFor = useRef<string | null>(null);
  const jumpHandled = useRef(onJumpHandled);
  jumpHandled.current = onJumpHandled;

  const select = useCallback(
    (sectionId: string) => {
      setCurrentId(sectionId);
      writeReadingPosition(bookId, { chapterId: sectionId, scrollTop: 0 });
      markSectionRead(bookId, sectionId);
      if (!readRef.current.includes(sectionId)) readRef.current = [...readRef.current, sectionId];
      setReadIds(readRef.current);
      void syncReadingState(bookPath, { currentSectionId: sectionId, scrollOffset: 0, readSectionIds: readRef.current });
    },
    [bookId, bookPath],
  );

  // The first section of a book, once per book id.
  useEffect(() => {
    if (sections.length === 0 || chosenFor.current === bookId) return;
    chosenFor.current = bookId;
    const ids = sections.map((section) => section.id);
    void chooseFirstSection(ids, jumpTo, readReadingPosition(bookId), () => loadReadingStateQuietly(bookPath)).then((choice) => {
      if (chosenFor.current !== bookId) return;
      if (choice.source === "requested") jumpHandled.current?.();
      if (choice.source === "first" || choice.source === "requested") {
        if (choice.sectionId) writeReadingPosition(bookId, { chapterId: choice.sectionId, scrollTop: 0 });
      }
      setCurrentId(choice.sectionId);
      readRef.current = readSectionList(bookId);
      setReadIds(readRef.current);
    });
  }, [bookId, bookPath, sections, jumpTo]);

  // Later jump targets (navigation events) move the reader at once when the section exists.
  useEffect(() => {
    if (!jumpTo || chosenFor.current !== bookId) return;
    if (!sections.some((section) => section.id === jumpTo)) return;
    setCurrentId(jumpTo);
    writeReadingPosition(bookId, { chapterId: jumpTo, scrollTop: 0 });
    jumpHandled.current?.();
  }, [jumpTo, sections, bookId]);

  return { currentId, readIds, select };
}

/** The offset to restore when a section comes into view: the stored one when it names that section. */
export function storedScrollFor(bookId: string, sectionId: string): number {
  const stored = readReadingPosition(bookId);
  return stored && stored.chapterId === sectionId ? stored.scrollTop : 0;
}

const REGROW_WAIT_MS = 5000;

/**
 * Scrolls `pane` to `offset`. When the content is still too short for it (pictures and diagrams
 * render later), the offset is applied again as the content grows, until it fits, the reader takes
 * over (wheel, key or pointer) or a few seconds pass. Answers the cleanup.
 */
export function restoreScrollOffset(pane: HTMLElement, offset: number): () => void {
  pane.scrollTop = offset;
  const content = pane.firstElementChild;
  if (offset <= 0 || pane.scrollTop >= offset - 1 || !content || typeof ResizeObserver === "undefined") return () => undefined;
  const observer = new ResizeObserver(() => {
    if (pane.scrollHeight - pane.clientHeight < offset - 1) return;
    pane.scrollTop = offset;
    stop();
  });
  const timer = window.setTimeout(() => stop(), REGROW_WAIT_MS);
  function stop() {
    observer.disconnect();
    window.clearTimeout(timer);
    for (const name of ["wheel", "keydown", "pointerdown"]) pane.removeEventListener(name, stop);
  }
  for (const name of ["wheel", "keydown", "pointerdown"]) pane.addEventListener(name, stop, { passive: true });
  observer.observe(content);
  return stop;
}
