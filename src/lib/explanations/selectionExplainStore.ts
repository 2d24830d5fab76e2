// The reader's explain-selection flow as a small store: the text chosen in the reading pane or in
// the source pane, the explanation asked for it (the kept one unless asked again, else the model's,
// then kept) and what the panel shows meanwhile. The page's own selection and panels stay in the view.

import { type CatalogueText, type LiveText } from "../text/liveText";
import { modelFailureText, type ModelKeySituation } from "../ai/modelKey";
import { trackEvent } from "../reporting";
import type { SelectionDetail } from "../selection";
import { findCachedSelectionExplanation, saveSelectionExplanation } from "./cache";
import type { explainSelection, explainSelectionDeeper } from "./explain";
import type { LineRange, SelectionExplanation } from "./types";

interface ShownSelectionExplanation {
  fields: Omit<SelectionExplanation, "id" | "bookId" | "sectionId" | "sectionTitle" | "updatedAt"> & { id?: string };
  fromCache: boolean;
}

export interface SelectionExplainSnapshot {
  /** The text selected in the reading pane. */
  readingSelection: string;
  /** The lines selected in the source pane. */
  sourceSelection: SelectionDetail | null;
  explanation: ShownSelectionExplanation | null;
  loading: boolean;
  error: LiveText;
  deepLoading: boolean;
  deepError: LiveText;
}

/** The section a selection is explained in. */
export interface ExplainedSection {
  bookId: string;
  bookTitle: string;
  sectionId: string;
  sectionTitle: string;
  sectionLabel: string;
  /** The interface language: the model answers in it, and the built-in sample's own explanations are written in it. */
  language: string;
}

/** What one request explains: the text, and the lines of the file it came from when it is source. */
interface SelectionTarget {
  text: string;
  fromSource: boolean;
  range?: LineRange;
  filePath?: string;
}

export interface SelectionExplainDeps {
  /**
   * The one check before model work: reads the key status afresh (another window may have saved
   * a key) and answers the refusal to show when there is none.
   */
  checkModelKey: (situation: ModelKeySituation) => Promise<CatalogueText | null>;
  explainSelection: typeof explainSelection;
  explainSelectionDeeper: typeof explainSelectionDeeper;
  trackEvent: typeof trackEvent;
}

export interface SelectionExplainStore {
  getSnapshot(): SelectionExplainSnapshot;
  subscribe(listener: () => void): () => void;
  selectReading(text: string): void;
  selectSource(detail: SelectionDetail | null): void;
  /** Drops the selections, the explanation shown and its errors. */
  clear(): void;
  /**
   * What explaining now would explain: the source selection `detail` when the source pane is shown
   * or the reading selection is that same text, else the reading selection; null when empty.
   */
  target(detail: SelectionDetail | null, sourceShown: boolean, sourceFile: string | undefined): SelectionTarget | null;
  explain(target: SelectionTarget, section: ExplainedSection, regenerate: boolean): Promise<void>;
  /** Asks for a deeper explanation of the one shown. */
  explainDeeper(section: ExplainedSection): Promise<void>;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The model client loads with the first explanation asked for.
const explainCalls = () => import("./explain");

export function createSelectionExplainStore(
  overrides: Partial<SelectionExplainDeps> & Pick<SelectionExplainDeps, "checkModelKey">,
): SelectionExplainStore {
  const deps: SelectionExplainDeps = {
    explainSelection: (...args) => explainCalls().then((calls) => calls.explainSelection(...args)),
    explainSelectionDeeper: (...args) => explainCalls().then((calls) => calls.explainSelectionDeeper(...args)),
    trackEvent,
    ...overrides,
  };
  let snapshot: SelectionExplainSnapshot = {
    readingSelection: "",
    sourceSelection: null,
    explanation: null,
    loading: false,
    error: "",
    deepLoading: false,
    deepError: "",
  };
  const listeners = new Set<() => void>();
  const update = (next: Partial<SelectionExplainSnapshot>) => {
    snapshot = { ...snapshot, ...next };
    for (const listener of [...listeners]) listener();
  };

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    selectReading: (text) => update({ readingSelection: text }),
    selectSource: (detail) => update({ sourceSelection: detail }),
    clear: () => update({ readingSelection: "", sourceSelection: null, explanation: null, error: "", deepError: "" }),

    target(detail, sourceShown, sourceFile) {
      const reading = snapshot.readingSelection;
      const fromSource = Boolean(detail && detail.text.trim() !== "" && (sourceShown || reading === detail.text.trim()));
      const text = fromSource && detail ? detail.text.trim() : reading.trim();
      if (!text) return null;
      if (!fromSource || !detail) return { text, fromSource: false };
      return { text, fromSource: true, range: { startLine: detail.startLine, endLine: detail.endLine }, filePath: sourceFile };
    },

    async explain(target, section, regenerate) {
      update({ error: "" });
      if (!regenerate) {
        const cached = findCachedSelectionExplanation(section.bookId, section.sectionId, target.text, section.language);
        if (cached) {
          update({ explanation: { fields: cached, fromCache: true } });
          return;
        }
      }
      update({ loading: true });
      try {
        const refusal = await deps.checkModelKey("selection");
        if (refusal) {
          update({ error: refusal });
          return;
        }
        const answer = await deps.explainSelection({
          bookTitle: section.bookTitle,
          sectionLabel: section.sectionLabel,
          sectionTitle: section.sectionTitle,
          selectedText: target.text,
          outputLanguage: section.language,
        });
        const stored = saveSelectionExplanation({
          bookId: section.bookId,
          sectionId: section.sectionId,
          sectionTitle: section.sectionTitle,
          ...answer,
          filePath: target.filePath,
          selectionRange: target.range,
        });
        update({ explanation: { fields: stored, fromCache: false } });
        deps.trackEvent("ai_explain_success", { bookId: section.bookId, isFromSource: target.fromSource });
      } catch (error) {
        const message = messageOf(error);
        update({ error: modelFailureText(error, message) });
        deps.trackEvent("ai_explain_fail", { bookId: section.bookId, error: message });
      } finally {
        update({ loading: false });
      }
    },

    async explainDeeper(section) {
      const shown = snapshot.explanation;
      if (!shown) return;
      update({ deepLoading: true, deepError: "" });
      try {
        const refusal = await deps.checkModelKey("selection");
        if (refusal) {
          update({ deepError: refusal });
          return;
        }
        const { fields } = shown;
        const deepDive = await deps.explainSelectionDeeper({
          bookTitle: section.bookTitle,
          sectionLabel: section.sectionLabel,
          sectionTitle: section.sectionTitle,
          selectedText: fields.quote,
          professional: fields.professional,
          plainExplanation: fields.plainExplanation,
          metaphor: fields.metaphor,
          outputLanguage: section.language,
        });
        const stored = saveSelectionExplanation({ ...fields, bookId: section.bookId, sectionId: section.sectionId, sectionTitle: section.sectionTitle, deepDive });
        update({ explanation: { fields: stored, fromCache: shown.fromCache } });
      } catch (error) {
        update({ deepError: modelFailureText(error, messageOf(error)) });
      } finally {
        update({ deepLoading: false });
      }
    },
  };
}
