import { useEffect } from "react";

// The page's title: the window's own title, over which one view may lay a title for a while (the
// code workspace names the open file). Taking the overlay away shows the window's title in its
// wording of the moment, so a language switch meanwhile leaves no title of the old language behind.

let windowTitle: string | undefined;
let overlay: string | undefined;
// What the page showed before the overlay came, where the window never set a title of its own.
let before = "";

function show(): void {
  document.title = overlay ?? windowTitle ?? before;
}

/** Sets the window's own title once there is one; an overlay, while there is one, stays in front of it. */
export function useWindowTitle(title: string | undefined): void {
  useEffect(() => {
    if (title === undefined) return;
    windowTitle = title;
    show();
    return () => {
      windowTitle = undefined;
    };
  }, [title]);
}

/** Lays `title` over the window's title while it is given. */
export function useTitleOverlay(title: string | undefined): void {
  useEffect(() => {
    if (title === undefined) return;
    if (overlay === undefined) before = document.title;
    overlay = title;
    show();
    return () => {
      overlay = undefined;
      show();
    };
  }, [title]);
}
