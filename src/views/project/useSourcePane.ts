// The read-only source pane beside the tiers: which file is open, its text and the cited lines.

import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { matchListedFile } from "../../lib/analyzers";
import { failureText } from "../../lib/backendClient";
import { sourceFileRead } from "../../lib/query";
import { showText } from "../../i18n/liveText";

export interface SourcePaneState {
  open: boolean;
  filePath: string | null;
  content: string;
  totalLines: number;
  language: string;
  loading: boolean;
  highlight: { startLine: number; endLine: number } | null;
}

interface PaneView {
  open: boolean;
  filePath: string | null;
  highlight: SourcePaneState["highlight"];
}

const CLOSED: PaneView = { open: false, filePath: null, highlight: null };

function languageOf(path: string): string {
  if (path.endsWith(".ts")) return "typescript";
  const ext = /\.([A-Za-z0-9]+)$/.exec(path)?.[1];
  return ext ?? "code";
}

export function useSourcePane(sourcePath: string | undefined, files: readonly string[]) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const queryClient = useQueryClient();
  const [view, setView] = useState<PaneView>(CLOSED);
  const shownPath = useRef<string | null>(null);
  shownPath.current = view.filePath;
  // The open file's text; the one shown before stays until the next one has been read.
  const fileQuery = useQuery({
    ...sourceFileRead(sourcePath ?? "", view.filePath ?? "", language),
    enabled: Boolean(sourcePath && view.filePath),
    staleTime: 0,
    placeholderData: keepPreviousData,
  });

  /** Shows `path`; a file asked for again is read again (it may have been edited). */
  const openFile = useCallback(
    async (path: string, reveal = true) => {
      if (!sourcePath) return;
      if (shownPath.current === path) void queryClient.invalidateQueries({ queryKey: sourceFileRead(sourcePath, path, language).queryKey });
      shownPath.current = path;
      setView((s) => ({ ...s, open: reveal || s.open, filePath: path }));
    },
    [language, queryClient, sourcePath],
  );

  /** Opens the pane on a tier's file and lines; a path the list spells differently is matched loosely. */
  const navigate = useCallback(
    (path: string, startLine?: number, endLine?: number) => {
      const listed = files.length ? (matchListedFile(files, path) ?? path) : path;
      const highlight = startLine ? { startLine, endLine: endLine ?? startLine } : null;
      setView((s) => ({ ...s, open: true, highlight, filePath: sourcePath ? listed : s.filePath }));
    },
    [files, sourcePath],
  );

  const choose = useCallback(
    (path: string) => {
      setView((s) => ({ ...s, highlight: null }));
      void openFile(path);
    },
    [openFile],
  );

  /** The file shown first, unless the user has already opened one. */
  const preload = useCallback(
    (path: string) => {
      if (sourcePath) setView((s) => (s.filePath === null ? { ...s, filePath: path } : s));
    },
    [sourcePath],
  );

  const close = useCallback(() => setView((s) => ({ ...s, open: false, highlight: null })), []);
  const show = useCallback(() => setView((s) => ({ ...s, open: true })), []);

  const file = fileQuery.data;
  const failure = fileQuery.error;
  const state: SourcePaneState = {
    ...view,
    loading: fileQuery.isFetching,
    ...(failure && view.filePath
      ? { content: `${t("representation.cannotReadSource", { filePath: view.filePath })}\n// ${showText(t, failureText(failure, i18n.language))}`, totalLines: 2, language: "text" }
      : file
        ? { content: file.content, totalLines: file.totalLines || file.content.split("\n").length, language: file.language || languageOf(file.path) }
        : { content: "", totalLines: 0, language: "code" }),
  };
  return { state, navigate, choose, close, show, openFile, preload };
}
