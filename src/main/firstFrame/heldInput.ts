// Clicks and key presses on the main window's first frame: the frame is markup without handlers,
// so what a user does on it is held here and handed to the page's own render when that takes the
// frame's place. The frame is that render's markup, so an element is found again by its position.
// The first-frame script and the page's entry are separate bundles: they meet on a window property.

const HELD = "__lanternflyFirstFrameInput";

/** Elements a click acts on; a click elsewhere on the frame does nothing on the page either. */
const ACTIVE = "button, a[href], input, select, textarea, label, summary, [role], [tabindex]";

type Path = number[];
/** What was used, where (with the element's tag, to check the place holds the same kind). */
type Action = { kind: "click"; path: Path; tag: string } | { kind: "key"; path: Path | null; tag?: string; init: KeyboardEventInit };

/** A control of the frame by its place: a press on it not yet released, or a click on it. */
interface FrameControl {
  path: Path;
  tag: string;
}

interface Held {
  actions: Action[];
  /** A press still down when the page took over: its release happens on the live page. */
  pressed: () => FrameControl | null;
  release: () => void;
}

type HoldingWindow = Window & { [HELD]?: Held };

function pathOf(root: Element, element: Element): Path | null {
  const path: Path = [];
  for (let node: Element | null = element; node !== root; node = node.parentElement) {
    if (!node?.parentElement) return null;
    path.unshift(Array.prototype.indexOf.call(node.parentElement.children, node));
  }
  return path;
}

function elementAt(root: Element, path: Path, tag: string | undefined): HTMLElement | null {
  let node: Element | undefined = root;
  for (const index of path) node = node?.children[index];
  // The same place holding another kind of element is not the element that was used.
  return node instanceof HTMLElement && (tag === undefined || node.tagName === tag) ? node : null;
}

/** The control of the frame in `root` that `target` belongs to, by its place, or null. */
function controlOf(root: Element, target: Element): FrameControl | null {
  const control = target.closest(ACTIVE);
  const path = control && root.contains(control) ? pathOf(root, control) : null;
  return control && path ? { path, tag: control.tagName } : null;
}

/**
 * Starts holding what is done on the frame in `root` while it carries `marker`: a click on a
 * control and a key press are stopped (the frame cannot act on them) and kept in order.
 */
export function holdFirstFrameInput(root: HTMLElement, marker: string): void {
  const view = window as HoldingWindow;
  const actions: Action[] = [];
  let press: FrameControl | null = null;
  const onPress = (event: PointerEvent) => {
    if (!root.hasAttribute(marker) || event.button !== 0 || !(event.target instanceof Element)) return;
    press = controlOf(root, event.target);
  };
  // A release on the frame ends the press there; its click (if any) is held below.
  const onRelease = () => {
    if (root.hasAttribute(marker)) press = null;
  };
  const onClick = (event: MouseEvent) => {
    if (!root.hasAttribute(marker) || !(event.target instanceof Element) || !root.contains(event.target)) return;
    event.preventDefault();
    event.stopPropagation();
    const control = controlOf(root, event.target);
    if (!control) return;
    actions.push({ kind: "click", ...control });
    performance.mark("first-frame-click");
  };
  const onKey = (event: KeyboardEvent) => {
    if (!root.hasAttribute(marker)) return;
    // A key that activates a focused control arrives as a click too; it is not sent twice.
    const target = event.target instanceof Element && root.contains(event.target) ? event.target : null;
    if (target?.closest("button, a[href], summary") && (event.key === "Enter" || event.key === " ")) return;
    // Tab moves the focus and arrows scroll on the frame itself; the focus and scroll are carried over.
    if (event.key === "Tab") return;
    const { key, code, ctrlKey, shiftKey, altKey, metaKey, repeat } = event;
    actions.push({ kind: "key", path: target ? pathOf(root, target) : null, tag: target?.tagName, init: { key, code, ctrlKey, shiftKey, altKey, metaKey, repeat } });
  };
  document.addEventListener("pointerdown", onPress, true);
  document.addEventListener("pointerup", onRelease, true);
  document.addEventListener("click", onClick, true);
  document.addEventListener("keydown", onKey, true);
  view[HELD] = {
    actions,
    pressed: () => press,
    release: () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("pointerup", onRelease, true);
      document.removeEventListener("click", onClick, true);
      document.removeEventListener("keydown", onKey, true);
    },
  };
}

/** Where the focus is and how far each scrolled element is scrolled, in the frame in `root`. */
interface FrameState {
  focus: Path | null;
  scrolls: { path: Path; top: number; left: number }[];
}

/** Notes the frame's focus and scroll positions before the render that replaces it. */
export function frameState(root: HTMLElement): FrameState {
  const focused = document.activeElement;
  const scrolls: FrameState["scrolls"] = [];
  root.querySelectorAll("*").forEach((element) => {
    if (element.scrollTop === 0 && element.scrollLeft === 0) return;
    const path = pathOf(root, element);
    if (path) scrolls.push({ path, top: element.scrollTop, left: element.scrollLeft });
  });
  return { focus: focused && focused !== root && root.contains(focused) ? pathOf(root, focused) : null, scrolls };
}

/**
 * Called once the page's render has replaced the frame in `root`: stops holding, puts the focus and
 * scroll positions back on the live elements, and hands over every held click and key press in order.
 */
export function replayFirstFrameInput(root: HTMLElement, state: FrameState): void {
  for (const { path, top, left } of state.scrolls) {
    const element = elementAt(root, path, undefined);
    if (element) {
      element.scrollTop = top;
      element.scrollLeft = left;
    }
  }
  if (state.focus) elementAt(root, state.focus, undefined)?.focus();
  const view = window as HoldingWindow;
  const held = view[HELD];
  delete view[HELD];
  if (!held) return;
  held.release();
  for (const action of held.actions) {
    if (action.kind === "click") {
      elementAt(root, action.path, action.tag)?.click();
    } else {
      const target = (action.path && elementAt(root, action.path, action.tag)) || document.activeElement || document.body;
      target.dispatchEvent(new KeyboardEvent("keydown", { ...action.init, bubbles: true, cancelable: true }));
      target.dispatchEvent(new KeyboardEvent("keyup", { ...action.init, bubbles: true, cancelable: true }));
    }
  }
  const press = held.pressed();
  const pressed = press && elementAt(root, press.path, press.tag);
  if (pressed) finishPressOn(pressed);
}

/**
 * A control pressed on the frame and released on the live page: the browser sends no click, the
 * element pressed being gone. The release over the live control clicks it, as a press and release
 * on one control does; released elsewhere, nothing is clicked.
 */
function finishPressOn(element: HTMLElement): void {
  const onRelease = (event: PointerEvent) => {
    if (event.button !== 0) return;
    document.removeEventListener("pointerup", onRelease, true);
    const box = element.getBoundingClientRect();
    const over = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!over || !element.isConnected) return;
    // Should the browser click the live control after all, that click is the one.
    let clicked = false;
    const onClick = (click: MouseEvent) => {
      if (click.target instanceof Node && element.contains(click.target)) clicked = true;
    };
    document.addEventListener("click", onClick, true);
    setTimeout(() => {
      document.removeEventListener("click", onClick, true);
      if (!clicked && element.isConnected) element.click();
    }, 0);
  };
  document.addEventListener("pointerup", onRelease, true);
}
