import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { BookPipelineProvider } from "../components/pipeline/BookPipelineProvider";
import { readPageView } from "../lib/windows/pageParams";
import { initInterfaceLanguage } from "../i18n";
import { applyStoredTheme, ThemeProvider } from "../styles/theme";
import "../styles/index.css";

// Theme and language are settled before the first render, so no window paints in the wrong one.
applyStoredTheme();
void initInterfaceLanguage();

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <ThemeProvider>
        {/* Book runs belong to the main window; other windows ask it for one through an event. */}
        {readPageView() === undefined ? (
          <BookPipelineProvider>
            <App />
          </BookPipelineProvider>
        ) : (
          <App />
        )}
      </ThemeProvider>
    </StrictMode>,
  );
}
