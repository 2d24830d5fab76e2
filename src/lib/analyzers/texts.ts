// The analyzers' fixed sentences in the language they write in. Each sentence is a catalogue entry
// whose reference (Simplified Chinese) wording is kept here too: it is what the analyzers write for
// zh-CN and wherever the language's table is not loaded (a test, a worker), so the output never
// shows a bare key. The project's own names, paths and counts are only inserted, never translated.

import { textIn } from "../text/textIn";

type AnalyzerValues = Record<string, string | number>;

export interface AnalyzerTexts {
  readonly language: string;
  /** The sentence `key` (reference wording `reference`) with `values` inserted. */
  text(key: string, reference: string, values?: AnalyzerValues): string;
  /** Items joined as the language lists them. */
  list(items: readonly string[]): string;
  /** A count written with the language's digit grouping. */
  number(value: number): string;
}

export function analyzerTexts(language = "zh-CN"): AnalyzerTexts {
  const text = (key: string, reference: string, values: AnalyzerValues = {}) => textIn(language, key, reference, values);
  let grouping: Intl.NumberFormat;
  try {
    grouping = new Intl.NumberFormat(language);
  } catch {
    grouping = new Intl.NumberFormat("zh-CN");
  }
  return {
    language,
    text,
    list: (items) => items.join(text("analyzers.listSeparator", "、")),
    number: (value) => grouping.format(value),
  };
}
