import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot, preloadWindowContent } from "./AppRoot";
import { pickWindowView } from "./windowView";
import { initInterfaceLanguage } from "../i18n";
import { applyStoredTheme } from "../styles/theme";
import "../styles/index.css";
import { installReporting } from "../lib/reporting";

// Theme and language are settled before the first render, so no window paints in the wrong one.
// The window's view and its language load side by side: one round, then the first render.
applyStoredTheme();
installReporting();
preloadWindowContent(pickWindowView());

const container = document.getElementById("root");
void initInterfaceLanguage()
  .catch((error: unknown) => console.warn("The message catalogue failed to load:", error))
  .then(() => {
  if (!container) return;
  createRoot(container).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
});
