// The reader window on the built-in sample book, answered in the page: table of contents with its
// badges, the section shown and remembered, a citation opening the source pane, search, notes and
// the presentation.

import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { SAMPLE_BOOK_ID, SAMPLE_BOOK_PATH } from "../../lib/backend";
import { QueryProvider } from "../../components/query";
import { ThemeProvider } from "../../styles/theme";
import { ReaderWindow } from "./ReaderWindow";

// Lazily loaded parts and the back end's processes take their time on a loaded machine.
configure({ asyncUtilTimeout: 10000 });

withInterfaceLanguage("zh-CN");
afterEach(() => {
  cleanup();
  localStorage.clear();
});

function renderReader(sectionId?: string) {
  return render(
    <ThemeProvider>
      <QueryProvider>
        <ReaderWindow bookId={SAMPLE_BOOK_ID} bookPath={SAMPLE_BOOK_PATH} initialSectionId={sectionId} />
      </QueryProvider>
    </ThemeProvider>,
  );
}

const tocIds = () => [...document.querySelectorAll(".reader-toc [data-section-id]")].map((item) => item.getAttribute("data-section-id"));
const shownId = () => document.querySelector("article[data-section-id]")?.getAttribute("data-section-id");

// Each step may wait up to ten seconds on a loaded machine (the lazily loaded reader, Mermaid), so a
// test gets a minute rather than the default five seconds.
describe("ReaderWindow on the sample book", { timeout: 60_000 }, () => {
  it("lists the sections in reading order, shows the first and remembers the choice", async () => {
    renderReader();
    await screen.findByTestId("book-reader", {}, { timeout: 10000 });
    await waitFor(() => expect(shownId()).toBeTruthy());
    const ids = tocIds();
    expect(ids[0]).toBe("preface");
    expect(ids.at(-1)).toBe("about");
    expect(shownId()).toBe(ids[0]);
    const chapter = ids.find((id) => id && !["preface", "prerequisites", "glossary", "about"].includes(id))!;
    fireEvent.click(document.querySelector(`.reader-toc [data-section-id="${chapter}"]`)!);
    await waitFor(() => expect(shownId()).toBe(chapter));
    expect(JSON.parse(localStorage.getItem(`lanternfly:reading:${SAMPLE_BOOK_ID}`)!)).toEqual({ chapterId: chapter, scrollTop: 0 });
    expect(JSON.parse(localStorage.getItem(`lanternfly:reading:${SAMPLE_BOOK_ID}:read`)!)).toContain(chapter);
    const item = document.querySelector(`.reader-toc [data-section-id="${chapter}"]`)!;
    expect(item.className).toContain("active");
    expect(item.textContent).toContain("已读");
    cleanup();

    // Opened again, the reader returns to the stored section; a requested one that exists wins.
    renderReader();
    await waitFor(() => expect(shownId()).toBe(chapter));
    cleanup();
    renderReader("about");
    await waitFor(() => expect(shownId()).toBe("about"));
    cleanup();
    // The jump was written as the position; a request for a missing section falls back to it.
    renderReader("no-such-section");
    await waitFor(() => expect(shownId()).toBe("about"));
  });

  it("opens a citation in the source pane at path:start-end", async () => {
    renderReader();
    await screen.findByTestId("book-reader", {}, { timeout: 10000 });
    const chapter = tocIds().find((id) => id && /ch|chapter/.test(id))!;
    fireEvent.click(document.querySelector(`.reader-toc [data-section-id="${chapter}"]`)!);
    const link = await waitFor(() => {
      const found = document.querySelector("article .fact-link");
      if (!found) throw new Error("no citation yet");
      return found as HTMLElement;
    });
    const label = link.textContent!.replace("📎", "").trim();
    fireEvent.click(link);
    const shown = await screen.findByTestId("source-label");
    expect(shown.textContent).toBe(label);
    expect(label).toMatch(/^[\w./-]+:\d+-\d+$/);
  });

  it("opens the notes tab and the presentation of the section shown", async () => {
    renderReader();
    await screen.findByTestId("book-reader", {}, { timeout: 10000 });
    await waitFor(() => expect(shownId()).toBeTruthy());
    fireEvent.click(screen.getByTestId("notes-button"));
    expect(await screen.findByTestId("notes-panel", {}, { timeout: 10000 })).toBeTruthy();
    fireEvent.click(screen.getByTestId("presentation-button"));
    // The presentation loads on first use.
    const stage = await screen.findByTestId("presentation-mode", {}, { timeout: 10000 });
    expect(stage.textContent).toContain("第一幕：架构背景与核心设计意图");
    expect(stage.textContent).toContain("第 1 / ");
  });
});
