// The reader's export of the whole book as EPUB or PDF: the dialog's format, and one export at a
// time as a mutation whose stage, result or failure is the message the reader shows.

import { useMutation } from "@tanstack/react-query";
import { useState } from "react";
import { exportBookEpub, exportBookPdf, failureText } from "../../lib/backend";
import { trackEvent } from "../../lib/reporting";
import { localFrontMatter } from "../../lib/sections/frontMatter";
import { currentInterfaceLanguage } from "../../i18n";
import { liveText, type LiveText } from "../../i18n/liveText";
import type { BookOutline, LoadedBook } from "../../types";
import type { ExportFormat } from "./ExportDialog";

// Loaded on first use: the diagram export stays out of the code that opening a book waits for.
const exportPreparation = async () => {
  const [input, rasterizer] = await Promise.all([import("../../lib/export/exportInput"), import("../../lib/export/mermaidRasterizer")]);
  return { prepareExportInput: input.prepareExportInput, rasterize: rasterizer.mermaidExportRasterizer };
};

interface ExportRequest {
  format: ExportFormat;
  /** The folder chosen in the dialog; the default export folder when none. */
  directory: string | null;
}

export interface BookExport {
  open: boolean;
  format: ExportFormat | null;
  /** The format being exported, while an export runs. */
  running: ExportFormat | null;
  message: LiveText;
  error: boolean;
  /** The exported file, shown in the open dialog. */
  path: string | null;
  openDialog: (format: ExportFormat) => void;
  closeDialog: () => void;
  start: (directory: string | null) => void;
}

export function useBookExport(bookId: string, book: LoadedBook, outline: BookOutline | null): BookExport {
  const [dialog, setDialog] = useState<{ open: boolean; format: ExportFormat | null }>({ open: false, format: null });
  const [stage, setStage] = useState<"diagrams" | "file">("diagrams");
  const mutation = useMutation({
    mutationFn: async ({ format, directory }: ExportRequest) => {
      setStage("diagrams");
      const { prepareExportInput, rasterize } = await exportPreparation();
      const input = await prepareExportInput(book, outline, rasterize, { frontMatter: localFrontMatter, interfaceLanguage: currentInterfaceLanguage() });
      setStage("file");
      const run = format === "epub" ? exportBookEpub : exportBookPdf;
      return (await run(book.bookPath, input, directory ?? undefined)) ?? null;
    },
    onSuccess: (_result, { format }) => trackEvent("book_export_success", { format, bookId }),
  });

  const running = mutation.isPending ? mutation.variables.format : null;
  const done = mutation.isSuccess ? mutation.variables.format.toUpperCase() : "";
  const message: LiveText = mutation.isPending
    ? stage === "diagrams"
      ? liveText("bookReader.renderingMermaid", "正在渲染 Mermaid 架构图表…")
      : liveText("bookReader.exportingFormat", { defaultValue: "正在导出全书 {{format}}…", format: mutation.variables.format.toUpperCase() })
    : mutation.isSuccess
      ? liveText("bookReader.exportSuccess", { defaultValue: "全书 {{format}} 已成功导出！", format: done })
      : mutation.isError
        ? failureText(mutation.error, currentInterfaceLanguage())
        : "";

  return {
    open: dialog.open,
    format: dialog.format,
    running,
    message,
    error: mutation.isError,
    path: dialog.open ? (mutation.data?.exportPath ?? null) : null,
    openDialog: (format) => {
      // A new dialog starts without the last export's message.
      mutation.reset();
      setDialog({ open: true, format });
    },
    closeDialog: () => setDialog({ open: false, format: null }),
    start: (directory) => {
      if (!dialog.format || mutation.isPending) return;
      mutation.mutate({ format: dialog.format, directory });
    },
  };
}
