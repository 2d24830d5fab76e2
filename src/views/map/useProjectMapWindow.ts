// The project-map window's data and actions: the scan, the book (when the window belongs to one)
// and the stored map come through the query cache; generating and translating replace the cached
// map. Every failure the user caused ends up in one banner text.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useModelKeyCheck } from "../../components";
import { actionFailureText } from "../../components/failureTexts";
import { isSampleBook, isSampleProject } from "../../lib/backendClient";
import { normalizeBookLanguage } from "../../lib/generation/settings";
import { bookRead, projectMapForSourceRead, scanRead } from "../../lib/query";
import {
  attachChapterIds,
  generateProjectMap,
  resolveChapterId,
  translateProjectMap,
} from "../../lib/projectMap";
import { bookSummaryFromLoaded } from "../../lib/sections";
import { openCodeWindow, openReaderWindow, type ProjectMapWindowParams } from "../../lib/windows";
import type { LoadedBook, ProjectMap } from "../../types";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

interface OpenFunctionTarget {
  filePath: string;
  startLine?: number;
  endLine?: number;
}

// A scan or a map in this window changes only through this window's own actions.
const keepAnswers = { staleTime: Infinity } as const;

export function useProjectMapWindow(params: ProjectMapWindowParams) {
  const { t, i18n } = useTranslation();
  const queryClient = useQueryClient();
  const checkModelKey = useModelKeyCheck();
  const { sourcePath, bookPath, bookId } = params;
  const interfaceLanguage = normalizeBookLanguage(i18n.language);
  const isSample = isSampleProject(sourcePath) || isSampleBook(sourcePath) || isSampleBook(bookPath);

  // The sample's scan, book and map are written in the interface language; a real tree's are not.
  const scanQuery = useQuery({ ...scanRead(sourcePath, interfaceLanguage), ...keepAnswers });
  const thisBook = useMemo(() => bookRead(bookPath ?? "", i18n.language), [bookPath, i18n.language]);
  const bookQuery = useQuery({ ...thisBook, ...keepAnswers, enabled: Boolean(bookPath) });
  const thisMap = useMemo(() => projectMapForSourceRead(sourcePath, bookPath, interfaceLanguage), [sourcePath, bookPath, interfaceLanguage]);
  // No stored map (or an unreadable one) is the empty state, not an error.
  const mapQuery = useQuery({ ...thisMap, ...keepAnswers, enabled: scanQuery.isSuccess });

  const [error, setError] = useState<LiveText | null>(null);
  const [generating, setGenerating] = useState(false);
  const [translating, setTranslating] = useState(false);

  const scan = scanQuery.data;
  const book: LoadedBook | undefined = bookQuery.data;
  const outline = book?.outline;
  const storedMap = mapQuery.isError ? null : (mapQuery.data ?? null);
  const map = useMemo(
    () => (storedMap && outline ? attachChapterIds(storedMap, outline.chapters) : storedMap),
    [storedMap, outline],
  );
  const loading = scanQuery.isPending || (scanQuery.isSuccess && mapQuery.isPending) || (Boolean(bookPath) && bookQuery.isPending);
  const scanError = scanQuery.error ? showText(t, actionFailureText(scanQuery.error, i18n.language)) : null;

  const replaceMap = useCallback((next: ProjectMap) => void queryClient.setQueryData(thisMap.queryKey, next), [queryClient, thisMap]);
  // An action on the book reads it afresh: it may have been written since the window opened.
  const loadBookNow = useCallback(() => queryClient.fetchQuery({ ...thisBook, staleTime: 0 }), [queryClient, thisBook]);

  const generate = useCallback(async () => {
    if (!scan || generating || translating) return;
    setGenerating(true);
    setError(null);
    try {
      if (!isSampleProject(scan.sourcePath) && !isSample) {
        const refusal = await checkModelKey("projectMap");
        if (refusal) {
          setError(refusal);
          return;
        }
      }
      const generated = await generateProjectMap({
        scan,
        bookPath,
        bookContext: book ? { outline: book.outline, glossary: book.glossary } : undefined,
        targetLanguage: interfaceLanguage,
      });
      replaceMap(generated);
    } catch (cause) {
      setError(actionFailureText(cause, i18n.language));
    } finally {
      setGenerating(false);
    }
  }, [book, bookPath, checkModelKey, generating, i18n.language, interfaceLanguage, isSample, replaceMap, scan, translating]);

  const translate = useCallback(async () => {
    if (!map || !scan || generating || translating) return;
    setTranslating(true);
    setError(null);
    try {
      replaceMap(await translateProjectMap(map, interfaceLanguage, scan.sourcePath, bookPath));
    } catch (cause) {
      setError(actionFailureText(cause, i18n.language));
    } finally {
      setTranslating(false);
    }
  }, [bookPath, generating, i18n.language, interfaceLanguage, map, replaceMap, scan, translating]);

  const openReader = useCallback(
    async (loaded: LoadedBook, sectionId?: string) => {
      const summary = bookSummaryFromLoaded(loaded, bookId);
      await openReaderWindow(summary, sectionId ? { sectionId } : {});
    },
    [bookId],
  );

  const selectChapter = useCallback(
    async (id: string) => {
      if (!bookPath) {
        setError(liveText("projectMap.noBookAssociated", "当前项目地图未关联书籍，请先从书籍工作区打开项目地图。"));
        return;
      }
      try {
        const loaded = await loadBookNow();
        const chapterId = resolveChapterId(id, loaded.outline.chapters, map?.modules ?? [], map?.learningPath ?? []);
        if (!chapterId) {
          setError(
            liveText("projectMap.chapterNotFound", {
              defaultValue: "未找到与「{{id}}」对应的书籍章节。请确认书籍大纲与项目地图模块 id 一致，或 AI 重新生成项目地图。",
              id,
            }),
          );
          return;
        }
        setError(null);
        await openReader(loaded, chapterId);
      } catch (cause) {
        setError(actionFailureText(cause, i18n.language));
      }
    },
    [bookPath, i18n.language, loadBookNow, map, openReader],
  );

  // A failure to open the book is shown like every other failure of an action the user took.
  const readBook = useCallback(async () => {
    if (!bookPath) return;
    try {
      setError(null);
      await openReader(await loadBookNow());
    } catch (cause) {
      setError(actionFailureText(cause, i18n.language));
    }
  }, [bookPath, i18n.language, loadBookNow, openReader]);

  const openCode = useCallback(
    async (target?: OpenFunctionTarget) => {
      try {
        await openCodeWindow({
          language: i18n.language,
          bookId,
          sourcePath,
          bookPath,
          projectName: params.projectName,
          ...(target ? { filePath: target.filePath, startLine: target.startLine ?? 1, endLine: target.endLine ?? 1 } : {}),
        });
      } catch (cause) {
        setError(actionFailureText(cause, i18n.language));
      }
    },
    [bookId, bookPath, i18n, params.projectName, sourcePath],
  );

  return {
    scan,
    map,
    loading,
    generating,
    translating,
    error: error !== null ? showText(t, error) : scanError,
    interfaceLanguage,
    generate,
    translate,
    selectChapter,
    readBook,
    openCode,
  };
}
