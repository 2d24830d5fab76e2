// Texts that a view keeps and shows later (notices, status lines, form messages). They are kept as
// a catalogue key with its values and translated only when shown, so a notice raised in one
// language reads in the new one after the user switches. A plain string (a message from the back
// end or a model's error) is kept and shown as it came.

import type { TFunction } from "i18next";

export interface CatalogueText {
  readonly catalogueKey: string;
  /** Interpolation values; a value may itself be a kept text, translated along with its holder. */
  readonly values?: Readonly<Record<string, unknown>>;
}

/** A kept text: plain, from the catalogue, or several of those shown one after the other. */
export type LiveText = string | CatalogueText | readonly LiveText[];

/** Keeps a catalogue entry to translate when it is shown; takes what `t` takes (a text as the
 *  second argument is the default value). */
export function liveText(catalogueKey: string, values?: Record<string, unknown> | string): CatalogueText {
  if (values === undefined) return { catalogueKey };
  return { catalogueKey, values: typeof values === "string" ? { defaultValue: values } : values };
}

function isCatalogueText(value: unknown): value is CatalogueText {
  return typeof value === "object" && value !== null && !Array.isArray(value) && typeof (value as CatalogueText).catalogueKey === "string";
}

/** Several kept texts shown in a row, separated by a space; absent and empty parts are skipped. */
export function joinLiveTexts(...parts: Array<LiveText | null | undefined>): LiveText | null {
  const kept = parts.filter((part): part is LiveText => part !== null && part !== undefined && part !== "" && !(Array.isArray(part) && part.length === 0));
  if (kept.length === 0) return null;
  return kept.length === 1 ? (kept[0] as LiveText) : kept;
}

/** Whether the kept text shows the catalogue entry `key`, on its own, in a row or as a value. */
export function mentionsCatalogueKey(text: LiveText | null | undefined, key: string): boolean {
  if (text === null || text === undefined || typeof text === "string") return false;
  if (Array.isArray(text)) return (text as readonly LiveText[]).some((part) => mentionsCatalogueKey(part, key));
  const entry = text as CatalogueText;
  if (entry.catalogueKey === key) return true;
  return Object.values(entry.values ?? {}).some((value) => (isCatalogueText(value) || Array.isArray(value)) && mentionsCatalogueKey(value as LiveText, key));
}

type Translate = TFunction | ((key: string, options?: Record<string, unknown>) => string);

/** The text in the language `t` speaks now; null and undefined give the empty string. */
export function showText(t: Translate, text: LiveText | null | undefined): string {
  if (text === null || text === undefined) return "";
  if (typeof text === "string") return text;
  if (Array.isArray(text)) {
    return (text as readonly LiveText[])
      .map((part) => showText(t, part))
      .filter((part) => part !== "")
      .join(" ");
  }
  const entry = text as CatalogueText;
  if (!entry.values) return String((t as (key: string) => string)(entry.catalogueKey));
  const values: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(entry.values)) {
    values[name] = isCatalogueText(value) || Array.isArray(value) ? showText(t, value as LiveText) : value;
  }
  return String((t as (key: string, options: Record<string, unknown>) => string)(entry.catalogueKey, values));
}
