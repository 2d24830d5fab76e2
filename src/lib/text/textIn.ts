// A catalogue entry in a language the caller names. Lib code never reads the interface language
// itself: the view that knows it passes it down. Where the language's table is not loaded (a test,
// a worker) the reference wording is filled in, so the output never shows a bare key.

import i18next from "i18next";

export type TextValues = Record<string, unknown>;

function fill(reference: string, values: TextValues): string {
  return reference.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

/** Whether the catalogue table of `language` is loaded. */
export function hasCatalogueTable(language: string): boolean {
  return i18next.isInitialized && i18next.hasResourceBundle(language, "translation");
}

/** The entry `key` in `language` with `values` inserted; `reference` where the table is not loaded. */
export function textIn(language: string, key: string, reference: string, values: TextValues = {}): string {
  if (!hasCatalogueTable(language)) return fill(reference, values);
  return i18next.t(key, { ...values, lng: language, defaultValue: reference, interpolation: { escapeValue: false } });
}
