import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { AppRoot, loadWindowContent } from "./AppRoot";
import { endFirstFrame, firstRenderOf, rememberFirstFrame } from "./firstFrame/showFirstFrame";
import { frameState, replayFirstFrameInput } from "./firstFrame/heldInput";
import { whenIdle } from "../lib/idle";
import { pickWindowView } from "./windowView";
import { detectInterfaceLanguage, initInterfaceLanguage } from "../i18n";
import { applyStoredTheme } from "../styles/theme";
import "../styles/index.css";
import { installReporting } from "../lib/reporting";
import { createAppQueryClient } from "../lib/query";
import { prefetchStartReads } from "./startReads";

// Theme and language are settled before the first render, so no window paints in the wrong one.
// The window's view and its language load side by side: one round, then the first render, which
// shows the view itself; should the view's chunk fail, the first render loads it again.
applyStoredTheme();
installReporting();

const container = document.getElementById("root");
const view = pickWindowView();
const queryClient = createAppQueryClient();
void Promise.all([
  initInterfaceLanguage().catch((error: unknown) => console.warn("The message catalogue failed to load:", error)),
  loadWindowContent(view.kind).catch(() => undefined),
  view.kind === "main" ? prefetchStartReads(queryClient, detectInterfaceLanguage()) : undefined,
]).then(([, loaded]) => {
  if (!container) return;
  // The first render replaces the main window's prerendered first frame in one commit; what the
  // user did on the frame meanwhile (focus, scrolling, clicks, keys) carries over to it.
  const state = frameState(container);
  const root = createRoot(container);
  flushSync(() =>
    root.render(
      <StrictMode>
        <AppRoot loaded={loaded} queryClient={queryClient} />
      </StrictMode>,
    ),
  );
  endFirstFrame(container);
  performance.mark("first-render");
  // The main window's first render, with the answers of its start reads, is the next start's first
  // frame: noted before a click handed over from the frame can close the guide it shows.
  const render = view.kind === "main" ? firstRenderOf(container) : undefined;
  replayFirstFrameInput(container, state);
  if (render) whenIdle(() => rememberFirstFrame(render));
});
