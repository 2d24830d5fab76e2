// The read-only source pane beside the tiers: which file is open, its text and the cited lines.

import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer } from "../../components";
import { matchListedFile } from "../../lib/analyzers";
import { readSourceFile } from "../../lib/backend/wrappers";

export interface SourcePaneState {
  open: boolean;
  filePath: string | null;
  content: string;
  totalLines: number;
  language: string;
  loading: boolean;
  highlight: { startLine: number; endLine: number } | null;
}

const CLOSED: SourcePaneState = { open: false, filePath: null, content: "", totalLines: 0, language: "code", loading: false, highlight: null };

function languageOf(path: string): string {
  if (path.endsWith(".ts")) return "typescript";
  const ext = /\.([A-Za-z0-9]+)$/.exec(path)?.[1];
  return ext ?? "code";
}

export function useSourcePane(sourcePath: string | undefined, files: readonly string[]) {
  const { t } = useTranslation();
  const [state, setState] = useState<SourcePaneState>(CLOSED);
  const current = useRef<string | null>(null);
  // Only the latest file read may fill the pane.
  const gate = useLatestAnswer();

  const openFile = useCallback(
    async (path: string, reveal = true) => {
      if (!sourcePath) return;
      const mine = gate.begin();
      current.current = path;
      setState((s) => ({ ...s, open: reveal || s.open, filePath: path, loading: true }));
      try {
        const file = await readSourceFile(sourcePath, path);
        if (!gate.isCurrent(mine)) return;
        setState((s) => ({
          ...s, loading: false, content: file.content,
          totalLines: file.totalLines || file.content.split("\n").length, language: file.language || languageOf(path),
        }));
      } catch (failure) {
        if (!gate.isCurrent(mine)) return;
        const err = failure instanceof Error ? failure.message : String(failure);
        setState((s) => ({ ...s, loading: false, content: `${t("representation.cannotReadSource", { filePath: path })}\n// ${err}`, totalLines: 2, language: "text" }));
      }
    },
    [sourcePath, t, gate],
  );

  /** Opens the pane on a tier's file and lines; a path the list spells differently is matched loosely. */
  const navigate = useCallback(
    (path: string, startLine?: number, endLine?: number) => {
      const listed = files.length ? (matchListedFile(files, path) ?? path) : path;
      const highlight = startLine ? { startLine, endLine: endLine ?? startLine } : null;
      setState((s) => ({ ...s, open: true, highlight }));
      if (listed !== current.current) void openFile(listed);
    },
    [files, openFile],
  );

  const choose = useCallback(
    (path: string) => {
      setState((s) => ({ ...s, highlight: null }));
      void openFile(path);
    },
    [openFile],
  );

  /** The file shown first, unless the user has already opened one. */
  const preload = useCallback(
    (path: string) => {
      if (current.current === null) void openFile(path, false);
    },
    [openFile],
  );

  const close = useCallback(() => setState((s) => ({ ...s, open: false, highlight: null })), []);
  const show = useCallback(() => setState((s) => ({ ...s, open: true })), []);
  return { state, navigate, choose, close, show, openFile, preload };
}
