// Brings a row of the source viewer to the middle of the viewer's own scrolling area. Unlike
// scrollIntoView, it leaves every outer scroller alone: the page or a panel around the viewer must
// not move under the reader (or under the next click) when the viewer's highlighting arrives late.

/** Scrolls `scroller` so that `row` sits in its middle; answers false when the scroller cannot scroll. */
export function scrollRowToMiddle(scroller: HTMLElement, row: HTMLElement, behavior: ScrollBehavior = "smooth"): boolean {
  if (scroller.scrollHeight <= scroller.clientHeight) return false;
  const offset = row.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
  const top = Math.max(0, Math.min(offset - (scroller.clientHeight - row.offsetHeight) / 2, scroller.scrollHeight - scroller.clientHeight));
  scroller.scrollTo({ top, behavior });
  return true;
}
