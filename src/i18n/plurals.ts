// Plural forms in the catalogue. A count text "key" (with a numeric `count` option at the call)
// may have variants named after the language's plural categories, "key_one", "key_few", …, as
// Intl.PluralRules names them. i18next picks the variant for the count and falls back to "key",
// which holds the general ("other") form; languages without plural forms need no variants.

const CATEGORY_SUFFIX = /^(.+)_(zero|one|two|few|many|other)$/;

/** The base key and plural category of a variant key of `table`, or null for a plain key. */
export function pluralVariantOf(key: string, table: Readonly<Record<string, string>>): { base: string; category: Intl.LDMLPluralRule } | null {
  const match = CATEGORY_SUFFIX.exec(key);
  if (!match || !(match[1]! in table)) return null;
  return { base: match[1]!, category: match[2] as Intl.LDMLPluralRule };
}
