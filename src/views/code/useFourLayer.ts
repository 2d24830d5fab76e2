// The four-layer and code-selection explanations of the code workspace: cache first, the model
// otherwise, and an answer only for the request that is still the newest.

import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer, useModelKeyCheck } from "../../components";
import { ModelKeyMissingError } from "../../lib/ai/modelKey";
import { actionFailureText } from "../../components/failureTexts";
import { showText } from "../../i18n/liveText";
import {
  buildFourLayerFileContext,
  explainCodeSelection,
  explainFourLayerCached,
  surroundingLines,
  wantsLineByLine,
  type CodeSelectionExplanation,
  type FourLayerExplainResult,
  type FourLayerFile,
  type FourLayerRequest,
} from "../../lib/explanations";
import type { LineSpan } from "./workspaceRules";

export interface OpenFileInfo extends FourLayerFile {
  content: string;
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
  const { t, i18n } = useTranslation();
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
  const failureText = useCallback((failure: unknown) => showText(t, actionFailureText(failure, i18n.language, errorText(failure))), [i18n.language, t]);

  // The flow itself lives in lib/explanations; this binds it to the drawer's state. A cache hit
  // lands without a loading state; a newer request or a reset stops the model request before it.
  const request = useRef<AbortController | null>(null);
  const stopRequest = useCallback(() => {
    request.current?.abort();
    request.current = null;
  }, []);
  useEffect(() => stopRequest, [stopRequest]);

  const explain = useCallback(
    (file: OpenFileInfo, asked: FourLayerRequest) => {
      lastRequest.current = { ...asked, withLineByLine: wantsLineByLine(asked) };
      setError(null);
      stopRequest();
      const controller = new AbortController();
      request.current = controller;
      const beforeModel = async () => {
        setFromCache(false);
        setLoading(true);
        setResult(null);
        await requireApiKey();
      };
      void gate.run(
        () => explainFourLayerCached({ projectId: projectKey, projectName, bookPath }, file, asked, { signal: controller.signal, beforeModel, outputLanguage: i18n.language }),
        (answer) => {
          setResult(answer.result);
          setFromCache(answer.fromCache);
          setLoading(false);
        },
        (failure) => {
          setError(failureText(failure));
          setLoading(false);
        },
      );
    },
    [bookPath, failureText, gate, i18n.language, projectKey, projectName, requireApiKey, stopRequest],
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
            outputLanguage: i18n.language,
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
    [failureText, i18n.language, projectName, requireApiKey, selection, selectionGate],
  );

  const reset = useCallback(() => {
    stopRequest();
    gate.cancel();
    selectionGate.cancel();
    setResult(null);
    setError(null);
    setLoading(false);
    setFromCache(false);
  }, [gate, selectionGate, stopRequest]);

  return { result, loading, error, fromCache, lastRequest, explain, reset, selection, selectionLoading, selectionError, explainSelection };
}
