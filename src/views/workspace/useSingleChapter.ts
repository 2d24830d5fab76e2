// The single-chapter store bound to the workspace: it lives as long as the workspace is shown.

import { useEffect, useState, useSyncExternalStore } from "react";
import { formatInvokeError, saveChapter } from "../../lib/backendClient";
import { writeChapter } from "../../lib/pipeline";
import { trackEvent } from "../../lib/reporting";
import { createSingleChapterStore, type SingleChapterState, type SingleChapterStore } from "./singleChapter";

export function useSingleChapter(): SingleChapterState & { store: SingleChapterStore } {
  const [store] = useState(() => createSingleChapterStore({ writeChapter, saveChapter, trackEvent, formatError: formatInvokeError }));
  useEffect(() => {
    store.open();
    return () => store.close();
  }, [store]);
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  return { ...state, store };
}
