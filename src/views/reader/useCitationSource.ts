// The reader's source pane: the citation clicked last, with its lines and its whole file read
// through the query cache. Each citation has its own keys, so an earlier click's answers, whenever
// they come, never show for a later one.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { formatInvokeError } from "../../lib/backend";
import { sourceFileRead, sourceSnippetRead } from "../../lib/query";
import { citationPane, type Citation, type SourcePane } from "./citationPane";

function failureOf(error: unknown): string | undefined {
  return error ? formatInvokeError(error) : undefined;
}

/** `snippetFailed` leads the pane's text when the cited lines cannot be read. */
export function useCitationSource(sourcePath: string | undefined, snippetFailed: string): { source: SourcePane | null; show: (citation: Citation) => void } {
  const queryClient = useQueryClient();
  const [citation, setCitation] = useState<Citation | null>(null);
  const root = sourcePath ?? "";
  const enabled = citation !== null && root !== "";
  const snippetRead = sourceSnippetRead(root, citation?.path ?? "", citation?.startLine ?? 0, citation?.endLine ?? 0);
  const fileRead = sourceFileRead(root, citation?.path ?? "");
  // Every click reads the source as it is now: the tree may have changed since the last one.
  const snippet = useQuery({ ...snippetRead, enabled, staleTime: 0 });
  const file = useQuery({ ...fileRead, enabled, staleTime: 0 });

  const fileError = file.error;
  useEffect(() => {
    if (fileError) console.warn("Failed to load full source file in reader:", fileError);
  }, [fileError]);

  const show = (next: Citation) => {
    // The same citation again keeps its keys, so its reads are asked for again by hand.
    const same = citation !== null && next.path === citation.path && next.startLine === citation.startLine && next.endLine === citation.endLine;
    if (same && enabled) {
      void queryClient.refetchQueries({ queryKey: snippetRead.queryKey, exact: true });
      void queryClient.refetchQueries({ queryKey: fileRead.queryKey, exact: true });
    }
    setCitation(next);
  };

  const source = citation
    ? citationPane(citation, { data: snippet.data, failure: failureOf(snippet.error) }, { data: file.data, failure: failureOf(file.error) }, snippetFailed)
    : null;
  return { source, show };
}
