import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { initInterfaceLanguage } from "../i18n";
import { applyStoredTheme } from "../styles/theme";
import "../styles/index.css";
import { installReporting } from "../lib/reporting";

// Theme and language are settled before the first render, so no window paints in the wrong one.
applyStoredTheme();
void initInterfaceLanguage();
installReporting();

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
