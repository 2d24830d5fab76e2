// Brings cited rows of the source viewer to the middle of the one area that scrolls them: the
// viewer's own scroller, or, where the viewer grows with its rows (a side pane), the nearest
// ancestor that scrolls. Unlike scrollIntoView it leaves every other scroller alone: the page or a
// panel around the viewer must not move under the reader (or under the next click) when the
// viewer's highlighting arrives late.

const scrolls = (element: HTMLElement) => element.scrollHeight > element.clientHeight;

/** `own` when it can scroll, else its nearest ancestor whose overflow scrolls and has something to scroll. */
export function rowScroller(own: HTMLElement): HTMLElement | null {
  if (scrolls(own)) return own;
  for (let node = own.parentElement; node; node = node.parentElement) {
    if (/(auto|scroll|overlay)/.test(getComputedStyle(node).overflowY) && scrolls(node)) return node;
  }
  return null;
}

/**
 * Scrolls `scroller` so that the rows from `first` to `last` sit in its middle, or, when they are
 * taller than it, so that `first` sits at its top. Far jumps are instant: a smooth glide across
 * thousands of rows shows nothing but blur and lands late. Answers false when the scroller cannot
 * scroll.
 */
export function scrollRowsToMiddle(scroller: HTMLElement, first: HTMLElement, last: HTMLElement = first): boolean {
  if (!scrolls(scroller)) return false;
  const origin = scroller.getBoundingClientRect().top - scroller.scrollTop;
  const top = first.getBoundingClientRect().top - origin;
  const bottom = last.getBoundingClientRect().top - origin + last.offsetHeight;
  const room = scroller.clientHeight;
  const wanted = bottom - top >= room ? top - 8 : top - (room - (bottom - top)) / 2;
  const target = Math.max(0, Math.min(wanted, scroller.scrollHeight - room));
  const behavior: ScrollBehavior = Math.abs(target - scroller.scrollTop) > 3 * room ? "auto" : "smooth";
  scroller.scrollTo({ top: target, behavior });
  return true;
}
