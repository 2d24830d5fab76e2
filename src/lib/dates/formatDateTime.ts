// Dates and times as the interface language writes them. Every view that shows a moment goes
// through here with the language it shows, so a Chinese page never carries a US date because the
// system happens to be set that way.

const DATE_TIME: Intl.DateTimeFormatOptions = { dateStyle: "medium", timeStyle: "short" };

/** `value` (an ISO text, a millisecond count or a Date) in `language`; "" for an unreadable value. */
export function formatDateTime(value: string | number | Date, language: string, options: Intl.DateTimeFormatOptions = DATE_TIME): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  try {
    return new Intl.DateTimeFormat(language, options).format(date);
  } catch {
    // An unknown language tag: the fallback language's form rather than the system's.
    return new Intl.DateTimeFormat("zh-CN", options).format(date);
  }
}
