import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { initInterfaceLanguage } from "../i18n";
import { applyStoredTheme } from "../styles/theme";
import "../styles/index.css";

// Theme and language are settled before the first render, so no window paints in the wrong one.
applyStoredTheme();
void initInterfaceLanguage();

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
