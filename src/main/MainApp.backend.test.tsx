// The main window's shelf against the real back end: a book whose folder is already gone is taken
// off the shelf with the words for a missing book when deleted, and is no longer listed when the
// user comes back to the shelf after its folder went behind the app's back.

import { rm } from "node:fs/promises";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { withInterfaceLanguage } from "../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../testing/realBackend";
import { AppRoot } from "./AppRoot";

let backend: RealBackend;

configure({ asyncUtilTimeout: 20000 });
withInterfaceLanguage("en-US");

describeWithRealBackend("deleting a book from the shelf", () => {
  let bookPath = "";
  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("shelf", { "src/main.rs": "fn main() {}\n" });
    ({ bookPath } = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "gone", title: "Gone", sourcePath: source, status: "draft", chapterCount: 1 },
      outline: { bookTitle: "Gone", summary: "S", chapters: [{ id: "c1", order: 1, title: "One", summary: "S", keyFiles: [] }] },
      glossary: { terms: [] },
    })) as { bookPath: string });
    backend.shell.dialog.confirm = async () => true;
    localStorage.setItem("lnf_onboarding_completed_v1", "true");
  });
  afterEach(async () => {
    cleanup();
    localStorage.clear();
    await backend.cleanup();
  });

  const card = () => document.querySelector('[data-book-id="gone"]');

  it("takes a book whose folder is already gone off the shelf and says it no longer exists", { timeout: 60_000 }, async () => {
    render(<AppRoot search="" />);
    await waitFor(() => expect(card()).not.toBeNull());
    await rm(bookPath, { recursive: true, force: true });
    fireEvent.click(card()!.querySelector(".book-delete-button")!);
    await screen.findByText("This book no longer exists: its folder was deleted or moved.");
    await waitFor(() => expect(card()).toBeNull());
    expect(document.querySelector(".error-banner")).toBeNull();
  });

  it("lists a book whose folder went while another view was shown no longer, once the shelf is shown again", { timeout: 60_000 }, async () => {
    render(<AppRoot search="" />);
    await waitFor(() => expect(card()).not.toBeNull());
    fireEvent.click(screen.getByRole("button", { name: /^Settings$/ }));
    await screen.findByTestId("settings-page");
    await rm(bookPath, { recursive: true, force: true });
    fireEvent.click(screen.getByRole("button", { name: /^Home$/ }));
    await waitFor(() => expect(card()).toBeNull());
    expect(document.querySelector(".error-banner")).toBeNull();
  });
});
