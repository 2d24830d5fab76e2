// The four-layer and code-selection explanations of the code workspace: cache first, the model
// otherwise, and an answer only for the request that is still the newest.

import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer, useModelKeyCheck } from "../../components";
import { ModelKeyMissingError, modelFailureText } from "../../lib/ai/modelKey";
import { showText } from "../../i18n/liveText";
import {
  buildFourLayerFileContext,
  explainCodeSelection,
  explainFourLayer,
  findCachedFourLayer,
  isLineRangeLabel,
  normalizeLineExplanations,
  saveFourLayerToCache,
  surroundingLines,
  type CodeSelectionExplanation,
  type FourLayerExplainResult,
} from "../../lib/explanations";
import type { FileKnowledge } from "../../types";
import type { LineSpan } from "./workspaceRules";

export interface OpenFileInfo {
  path: string;
  content: string;
  totalLines: number;
  language: string;
  symbolCount: number;
  facts: FileKnowledge["facts"];
}

export interface FourLayerRequest {
  label: string;
  snippet: string;
  range: LineSpan | null;
  forced?: boolean;
  withLineByLine?: boolean;
}

interface Options {
  projectKey: string;
  projectName: string;
  bookPath?: string;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}


export function useFourLayer({ projectKey, projectName, bookPath }: Options) {
  const { t } = useTranslation();
  const gate = useLatestAnswer();
  const selectionGate = useLatestAnswer();
  const [result, setResult] = useState<FourLayerExplainResult | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [fromCache, setFromCache] = useState(false);
  const lastRequest = useRef<FourLayerRequest | null>(null);
  const [selection, setSelection] = useState<CodeSelectionExplanation | null>(null);
  const [selectionLoading, setSelectionLoading] = useState(false);
  const [selectionError, setSelectionError] = useState<string | null>(null);
  const checkModelKey = useModelKeyCheck();
  const requireApiKey = useCallback(async () => {
    const refusal = await checkModelKey("fourLayer");
    if (refusal) throw new ModelKeyMissingError("fourLayer");
  }, [checkModelKey]);
  const failureText = useCallback((failure: unknown) => showText(t, modelFailureText(failure, errorText(failure))), [t]);

  const explain = useCallback(
    (file: OpenFileInfo, request: FourLayerRequest) => {
      const withLines = request.withLineByLine ?? !isLineRangeLabel(request.label);
      lastRequest.current = { ...request, withLineByLine: withLines };
      setError(null);
      if (!request.forced) {
        const hit = findCachedFourLayer(projectKey, file.path, request.label);
        if (hit && (!withLines || (hit.lineByLine?.length ?? 0) > 0)) {
          gate.cancel();
          const { lineByLine, ...rest } = hit;
          let shown: FourLayerExplainResult = rest;
          if (withLines && request.range) {
            const start = hit.snippetStartLine ?? request.range.startLine;
            const end = hit.snippetEndLine ?? request.range.endLine;
            const lines = normalizeLineExplanations(request.snippet, start, end, lineByLine as never);
            shown = { ...rest, snippetStartLine: start, snippetEndLine: end, ...(lines ? { lineByLine: lines } : {}) };
          } else if (withLines) {
            shown = { ...rest, lineByLine };
          }
          setResult(shown);
          setFromCache(true);
          setLoading(false);
          return;
        }
      }
      setFromCache(false);
      setLoading(true);
      setResult(null);
      const start = request.range?.startLine ?? 1;
      const count = request.snippet.split("\n").length;
      const end = request.range && request.range.endLine >= start ? Math.max(request.range.endLine, start + count - 1) : start + count - 1;
      void gate.run(
        async () => {
          await requireApiKey();
          const answer = await explainFourLayer({
            projectName,
            filePath: file.path,
            symbolName: request.label,
            language: file.language,
            codeSnippet: request.snippet,
            snippetStartLine: start,
            snippetEndLine: end,
            includeLineByLine: withLines,
            fileContext: buildFourLayerFileContext(file.path, file.totalLines, file.symbolCount, file.facts, request.range ?? undefined),
          });
          saveFourLayerToCache(projectKey, answer, bookPath);
          return answer;
        },
        (answer) => {
          setResult(answer);
          setLoading(false);
        },
        (failure) => {
          setError(failureText(failure));
          setLoading(false);
        },
      );
    },
    [bookPath, failureText, gate, projectKey, projectName, requireApiKey],
  );

  const explainSelection = useCallback(
    (file: OpenFileInfo, text: string, range: LineSpan, forced: boolean) => {
      setSelectionError(null);
      if (!forced && selection && selection.quote === text) return;
      if (forced) setSelection(null);
      setSelectionLoading(true);
      void selectionGate.run(
        async () => {
          await requireApiKey();
          return explainCodeSelection({
            projectName,
            filePath: file.path,
            language: file.language,
            selectedText: text,
            surroundingContext: surroundingLines(file.content, range.startLine, range.endLine, 8),
            fileContext: buildFourLayerFileContext(file.path, file.totalLines, file.symbolCount, file.facts, range),
          });
        },
        (answer) => {
          setSelection(answer);
          setSelectionLoading(false);
        },
        (failure) => {
          setSelectionError(failureText(failure));
          setSelectionLoading(false);
        },
      );
    },
    [failureText, projectName, requireApiKey, selection, selectionGate],
  );

  const reset = useCallback(() => {
    gate.cancel();
    selectionGate.cancel();
    setResult(null);
    setError(null);
    setLoading(false);
    setFromCache(false);
  }, [gate, selectionGate]);

  return { result, loading, error, fromCache, lastRequest, explain, reset, selection, selectionLoading, selectionError, explainSelection };
}
