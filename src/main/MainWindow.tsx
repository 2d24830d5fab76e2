// The main window: the application with the book pipeline it alone runs. Loaded on demand, so the
// secondary windows (reader, code, map) never load the pipeline and its model client.

import { BookPipelineProvider } from "../components/pipeline/BookPipelineProvider";
import { MainApp } from "./MainApp";

export function MainWindow() {
  return (
    <BookPipelineProvider>
      <MainApp />
    </BookPipelineProvider>
  );
}
