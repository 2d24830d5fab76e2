import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { i18next } from "../i18n";
import { AppRoot, loadWindowContent } from "./AppRoot";
import { pickWindowView } from "./windowView";
import { SAMPLE_BOOK_ID } from "../lib/backendClient";
import { withInterfaceLanguage } from "../testing/interfaceLanguage";

withInterfaceLanguage("zh-CN");
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("pickWindowView", () => {
  it.each([
    ["", "main"],
    ["?view=representation&tier=topics&sourcePath=%2Fsrc%2Fa", "representation"],
    ["?view=representation&tier=other&sourcePath=%2Fsrc%2Fa", "main"],
    ["?view=reader&bookId=b1&bookPath=%2Fdata%2Fb1", "reader"],
    ["?view=reader&bookId=b1", "main"],
    ["?view=code&bookId=b1&sourcePath=%2Fsrc", "code"],
    ["?view=project-map&bookId=b1&sourcePath=%2Fsrc", "project-map"],
    ["?view=project-map&sourcePath=%2Fsrc", "main"],
    ["?view=unknown", "main"],
  ])("%s gives the %s view", (search, kind) => {
    expect(pickWindowView(search).kind).toBe(kind);
  });
});

describe("AppRoot", () => {
  // A window whose view suspended at the first render would stay empty for at least React's 300 ms
  // fallback throttle after its view arrived; the entry renders with the view already loaded. First in
  // this file, so no earlier render has loaded either view through its lazy stand-in.
  it.each([
    ["", ".app-shell"],
    ["?view=code&bookId=b1&sourcePath=%2Fsrc", '[data-testid="code-window"]'],
  ])("shows the view loaded beforehand at the first commit (%s)", { timeout: 30_000 }, async (search, selector) => {
    localStorage.setItem("lnf_onboarding_completed_v1", "true");
    const loaded = await loadWindowContent(pickWindowView(search).kind);
    const view = render(<AppRoot search={search} loaded={loaded} />);
    expect(view.container.querySelector(selector)).not.toBeNull();
  });

  it("renders the main window with the shelf listing the sample book from the in-page mock", { timeout: 30_000 }, async () => {
    localStorage.setItem("lnf_onboarding_completed_v1", "true");
    const view = render(<AppRoot search="" />);
    const sample = await waitFor(
      () => {
        const card = view.container.querySelector(`[data-book-id="${SAMPLE_BOOK_ID}"]`);
        if (!card) throw new Error("the sample card is not shown yet");
        return card;
      },
      { timeout: 20000 },
    );
    expect(sample.closest(".app-shell")).not.toBeNull();
    expect(view.getByTestId("tagline").textContent).not.toBe("");
  });

  it("does not start a second main window for a secondary view", { timeout: 30_000 }, async () => {
    const view = render(<AppRoot search="?view=code&bookId=b1&sourcePath=%2Fsrc" />);
    await view.findByTestId("code-window", {}, { timeout: 20000 });
    expect(view.container.querySelector(".app-shell")).toBeNull();
  });

  describe("the main window's title", () => {
    afterEach(() => i18next.changeLanguage("zh-CN"));

    it.each([
      ["en-US", "AI writes your code, Lanternfly helps you understand it"],
      ["ja-JP", "AI がコードを書き、Lanternfly がコードを読み解く"],
      ["zh-CN", "AI 帮你写代码，Lanternfly 帮你读懂代码"],
    ])("follows a switch to %s", { timeout: 30_000 }, async (language, title) => {
      localStorage.setItem("lnf_onboarding_completed_v1", "true");
      await i18next.changeLanguage(language === "zh-CN" ? "en-US" : "zh-CN");
      document.title = "";
      const view = render(<AppRoot search="" />);
      await view.findByTestId("tagline", {}, { timeout: 20000 });
      await act(() => i18next.changeLanguage(language));
      await waitFor(() => expect(document.title).toBe(title));
    });
  });
});
