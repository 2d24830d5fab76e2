// The main window's first frame in one interface language: what the page's own first render
// commits before any back-end answer arrives. The build renders it under a DOM stand-in
// (scripts/build-first-frame.mjs) and the page shows it until its first render replaces it, so the
// window's first painted frame is the home page rather than an empty background.

import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { i18next, initInterfaceLanguage, type InterfaceLanguage } from "../../i18n";
import { AppRoot, loadWindowContent } from "../AppRoot";
import { windowTitleWords, type WindowTitleWords } from "../../lib/windows/titles";

export { INTERFACE_LANGUAGES } from "../../i18n";
export { firstRenderInputs } from "./showFirstFrame";

/** The words of the window titles in `language`, for the first-frame script to title a window before the catalogue loads. */
export async function windowTitleWordsIn(language: InterfaceLanguage): Promise<WindowTitleWords> {
  await initInterfaceLanguage();
  await i18next.changeLanguage(language);
  return windowTitleWords(language);
}

export async function renderFirstFrame(language: InterfaceLanguage): Promise<string> {
  await initInterfaceLanguage();
  await i18next.changeLanguage(language);
  const loaded = await loadWindowContent("main");
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  try {
    flushSync(() =>
      root.render(
        <StrictMode>
          <AppRoot search="" loaded={loaded} />
        </StrictMode>,
      ),
    );
    return container.innerHTML;
  } finally {
    root.unmount();
    container.remove();
  }
}
