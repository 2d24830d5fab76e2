// The analyzers' fixed sentences in the language they write in. Each sentence is a catalogue entry
// whose reference (Simplified Chinese) wording is kept here too: it is what the analyzers write for
// zh-CN and wherever the language's table is not loaded (a test, a worker), so the output never
// shows a bare key. The project's own names, paths and counts are only inserted, never translated.

import i18next from "i18next";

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

function fill(reference: string, values: AnalyzerValues): string {
  return reference.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

function hasTable(language: string): boolean {
  return i18next.isInitialized && i18next.hasResourceBundle(language, "translation");
}

export function analyzerTexts(language = "zh-CN"): AnalyzerTexts {
  const loaded = hasTable(language);
  const text = (key: string, reference: string, values: AnalyzerValues = {}) =>
    loaded ? i18next.t(key, { ...values, lng: language, defaultValue: reference, interpolation: { escapeValue: false } }) : fill(reference, values);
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
