// The reader's explain-selection store bound to the page: selections in the reading pane feed it,
// and clearing it also drops the page's selection and the pinned highlight.

import { useCallback, useEffect, useState, useSyncExternalStore, type RefObject } from "react";
import { useModelKeyCheck } from "../../components/hooks/useApiKeyStatus";
import { createSelectionExplainStore, type SelectionExplainSnapshot, type SelectionExplainStore } from "../../lib/explanations/selectionExplainStore";
import { selectionPin } from "../../lib/selection";

interface SelectionExplainView extends SelectionExplainSnapshot {
  store: SelectionExplainStore;
  /** Clears the store, the page's selection and the pinned highlight. */
  clear: () => void;
}

export function useSelectionExplain(paneRef: RefObject<HTMLElement | null>): SelectionExplainView {
  const checkModelKey = useModelKeyCheck();
  const [store] = useState(() => createSelectionExplainStore({ checkModelKey }));
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);

  // A selection inside the reading pane becomes the reading selection and drops the source one.
  useEffect(() => {
    const onSelection = () => {
      const selection = document.getSelection();
      if (!selection || selection.isCollapsed || !paneRef.current) return;
      if (!selection.anchorNode || !paneRef.current.contains(selection.anchorNode)) return;
      store.selectReading(selection.toString().trim());
      store.selectSource(null);
    };
    document.addEventListener("selectionchange", onSelection);
    return () => document.removeEventListener("selectionchange", onSelection);
  }, [paneRef, store]);

  const clear = useCallback(() => {
    store.clear();
    selectionPin.clear();
    window.getSelection()?.removeAllRanges();
  }, [store]);

  return { ...snapshot, store, clear };
}
