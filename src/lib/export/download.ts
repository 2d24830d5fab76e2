// Offering a text file for download. Inside the desktop shell the back end writes it into the
// export folder under a cleaned base name and the page learns the path; in a plain browser the
// page's own download link does the job.

import { saveDownload } from "../backend";
import { isDesktopShell } from "../shell/shellBridge";

interface DownloadOutcome {
  /** Where the file went, when the shell wrote it. */
  path?: string;
}

export async function offerTextDownload(fileName: string, content: string, mimeType = "text/markdown;charset=utf-8"): Promise<DownloadOutcome> {
  if (isDesktopShell()) return { path: (await saveDownload(fileName, content)).path };
  const url = URL.createObjectURL(new Blob([content], { type: mimeType }));
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.rel = "noopener";
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
  return {};
}

/** The notes export's file name: the book title (or the catalogue's default) and the suffix. */
export function notesFileName(bookTitle: string, defaultTitle: string, suffix: string): string {
  return `${bookTitle || defaultTitle}_${suffix}.md`;
}
