// The project opener bound to the main window: its back-end reads go through the query cache, and
// "the project view has painted" is the window's next commit (which holds every update the opening
// made before it waited, the scan and the view among them) followed by the next painted frame.

import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { actionFailureText } from "../components/failureTexts";
import { formatInvokeError, loadSampleBookContent } from "../lib/backendClient";
import { DEFAULT_GENERATION_SETTINGS } from "../lib/generation/settings";
import { afterPaint } from "../lib/idle";
import { recordRecentProject } from "../lib/projects";
import { projectMapForSourceRead, sampleBookSummaryRead, scanRead } from "../lib/query";
import { trackEvent } from "../lib/reporting";
import { readRecentProjects } from "../lib/storage/preferences";
import type { BookSummary } from "../types";
import { createProjectOpener, type ProjectOpener, type ProjectOpenerView } from "./projectOpener";

const loadMapForScan = () => import("./mapForScan");

export interface ProjectOpenerBindings extends Omit<ProjectOpenerView, "shown"> {
  reloadBooks: () => Promise<BookSummary[]>;
  apiKeyConfigured: () => Promise<boolean>;
}

export function useProjectOpener(bindings: ProjectOpenerBindings): ProjectOpener {
  const queryClient = useQueryClient();
  // The opener is made once; it reaches the window's state through the bindings of the last render.
  const latest = useRef(bindings);
  latest.current = bindings;
  // The map is written in the interface language of the moment it is asked for.
  const { i18n } = useTranslation();
  const language = useRef(i18n.language);
  language.current = i18n.language;
  const waiting = useRef<Array<() => void>>([]);

  const [opener] = useState(() =>
    createProjectOpener(
      {
        scan: (path) => queryClient.fetchQuery({ ...scanRead(path, language.current, DEFAULT_GENERATION_SETTINGS.excludedPaths), staleTime: 0 }),
        rememberProject: (result) => {
          // A project opened again keeps how it came (a clone stays a git entry with its address).
          const known = readRecentProjects().find((entry) => entry.path.toLowerCase() === result.sourcePath.trim().toLowerCase());
          return recordRecentProject(result.sourcePath, result.projectName, known?.kind ?? "local", known?.gitUrl);
        },
        reloadBooks: () => latest.current.reloadBooks(),
        storedMap: (sourcePath) => queryClient.fetchQuery({ ...projectMapForSourceRead(sourcePath, undefined, language.current), staleTime: 0 }),
        apiKeyConfigured: () => latest.current.apiKeyConfigured(),
        generateMap: (result, settings) => loadMapForScan().then(({ generateMapForScan }) => generateMapForScan(result, settings.depthMode, settings.readerProfile, language.current)),
        loadSample: async (language) => {
          const [content, book] = await Promise.all([loadSampleBookContent(language), queryClient.fetchQuery(sampleBookSummaryRead(language))]);
          return { scan: content.scanResult, map: content.projectMap, book };
        },
        trackEvent,
        formatError: formatInvokeError,
        wordFailure: (cause) => actionFailureText(cause, language.current),
      },
      {
        setScanning: (scanning) => latest.current.setScanning(scanning),
        setError: (message) => latest.current.setError(message),
        setNotice: (notice) => latest.current.setNotice(notice),
        currentNotice: () => latest.current.currentNotice(),
        setRecentProjects: (projects) => latest.current.setRecentProjects(projects),
        setProjectMap: (map) => latest.current.setProjectMap(map),
        showProject: (scan) => latest.current.showProject(scan),
        showSample: (sample) => latest.current.showSample(sample),
        shown: () => new Promise<void>((resolve) => waiting.current.push(resolve)),
      },
    ),
  );

  // Every commit releases the waits (an opening superseded meanwhile then finds itself stale): the
  // opening's own updates always make one, since it ends its "scanning".
  useEffect(() => {
    if (waiting.current.length === 0) return;
    const released = waiting.current;
    waiting.current = [];
    for (const resolve of released) afterPaint(resolve);
  });

  return opener;
}
