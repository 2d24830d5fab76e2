// The reader's source pane: the citation clicked last, with its lines and its whole file read
// through the query cache. Each citation has its own keys, so an earlier click's answers, whenever
// they come, never show for a later one.

import { useTranslation } from "react-i18next";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { failureText } from "../../lib/backend";
import { i18next } from "../../i18n";
import { showText } from "../../i18n/liveText";
import { sourceFileRead, sourceSnippetRead } from "../../lib/query";
import type { LineRange } from "../../lib/explanations/types";
import { citationPane, type Citation, type SourcePane } from "./citationPane";

function failureOf(error: unknown, language: string): string | undefined {
  return error ? showText(i18next.getFixedT(language), failureText(error, language)) : undefined;
}

/** `snippetFailed` leads the pane's text when the cited lines cannot be read. */
export function useCitationSource(sourcePath: string | undefined, snippetFailed: string): { source: SourcePane | null; show: (citation: Citation) => void } {
  const queryClient = useQueryClient();
  // The clicked citation with the lines it marks, one object per click.
  const [citation, setCitation] = useState<{ cited: Citation; highlight: LineRange } | null>(null);
  const { i18n } = useTranslation();
  const root = sourcePath ?? "";
  const enabled = citation !== null && root !== "";
  const cited = citation?.cited;
  const snippetRead = sourceSnippetRead(root, cited?.path ?? "", cited?.startLine ?? 0, cited?.endLine ?? 0, i18n.language);
  const fileRead = sourceFileRead(root, cited?.path ?? "", i18n.language);
  // Every click reads the source as it is now: the tree may have changed since the last one.
  const snippet = useQuery({ ...snippetRead, enabled, staleTime: 0 });
  const file = useQuery({ ...fileRead, enabled, staleTime: 0 });

  const fileError = file.error;
  useEffect(() => {
    if (fileError) console.warn("Failed to load full source file in reader:", fileError);
  }, [fileError]);

  const show = (next: Citation) => {
    // The same citation again keeps its keys, so its reads are asked for again by hand.
    const same = cited !== undefined && next.path === cited.path && next.startLine === cited.startLine && next.endLine === cited.endLine;
    if (same && enabled) {
      void queryClient.refetchQueries({ queryKey: snippetRead.queryKey, exact: true });
      void queryClient.refetchQueries({ queryKey: fileRead.queryKey, exact: true });
    }
    setCitation({ cited: next, highlight: { startLine: next.startLine, endLine: next.endLine } });
  };

  // Made again only when a read answers: the source viewer's line table is kept while its props
  // (the highlight among them) stay the same, and a long file is costly to draw again.
  const source = useMemo(
    () =>
      citation
        ? citationPane(citation.cited, citation.highlight, { data: snippet.data, failure: failureOf(snippet.error, i18n.language) }, { data: file.data, failure: failureOf(file.error, i18n.language) }, snippetFailed)
        : null,
    [citation, snippet.data, snippet.error, file.data, file.error, snippetFailed, i18n.language],
  );
  return { source, show };
}
