// What a user does on the first frame (markup without handlers) reaches the page's own render that
// replaces it: clicks on controls in order, key presses and the focus.

import { afterEach, describe, expect, it, vi } from "vitest";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { renderToStaticMarkup } from "react-dom/server";
import { frameState, holdFirstFrameInput, replayFirstFrameInput } from "./heldInput";

const MARK = "data-first-frame";
let root: Root | undefined;
afterEach(() => {
  root?.unmount();
  root = undefined;
  document.body.innerHTML = "";
});

function Page({ onA, onB, onKey }: { onA: () => void; onB: () => void; onKey?: (key: string) => void }) {
  return (
    <main onKeyDown={(event) => onKey?.(event.key)}>
      <section>
        <button type="button" onClick={onA}>
          <span className="icon" /> A
        </button>
        <p>text</p>
      </section>
      <div className="scroller" style={{ overflow: "auto", height: 10 }}>
        <button type="button" onClick={onB}>
          B
        </button>
      </div>
    </main>
  );
}

/** A left-button pointer event at (x, y). */
const pointer = (type: "pointerdown" | "pointerup", x = 0, y = 0) => new PointerEvent(type, { button: 0, clientX: x, clientY: y, bubbles: true });

/** Shows `page`'s markup as the first frame, lets `act` use it, then renders the page over it. */
function frameThenPage(page: (handlers: { onA: () => void; onB: () => void; onKey: (key: string) => void }) => React.ReactElement, act: (frame: HTMLElement) => void) {
  const handlers = { onA: vi.fn(), onB: vi.fn(), onKey: vi.fn() };
  const container = document.createElement("div");
  document.body.append(container);
  container.innerHTML = renderToStaticMarkup(page(handlers));
  container.setAttribute(MARK, "");
  holdFirstFrameInput(container, MARK);
  act(container);
  // Nothing acts while the frame stands.
  expect(handlers.onA).not.toHaveBeenCalled();
  const state = frameState(container);
  root = createRoot(container);
  flushSync(() => root!.render(page(handlers)));
  container.removeAttribute(MARK);
  replayFirstFrameInput(container, state);
  return { container, ...handlers };
}

describe("input on the first frame", () => {
  it("hands clicks on controls, also on a control's inner element, to the live page in order", () => {
    const order: string[] = [];
    const { onA, onB } = frameThenPage(
      (h) => <Page onA={() => (h.onA(), order.push("A"))} onB={() => (h.onB(), order.push("B"))} />,
      (frame) => {
        frame.querySelector<HTMLElement>(".scroller button")!.click();
        frame.querySelector<HTMLElement>(".icon")!.click();
        // A click on text acts on nothing, here as on the page.
        frame.querySelector<HTMLElement>("p")!.click();
      },
    );
    expect(order).toEqual(["B", "A"]);
    expect(onA).toHaveBeenCalledTimes(1);
    expect(onB).toHaveBeenCalledTimes(1);
  });

  it("hands a key press to the live element that had it, and carries the focus over", () => {
    const { container, onKey } = frameThenPage(
      (h) => <Page onA={h.onA} onB={h.onB} onKey={h.onKey} />,
      (frame) => {
        const b = frame.querySelector<HTMLElement>(".scroller button")!;
        b.focus();
        b.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }));
      },
    );
    expect(onKey).toHaveBeenCalledWith("k");
    expect(document.activeElement).toBe(container.querySelector(".scroller button"));
  });

  it("drops a click whose place holds another kind of element in the live page", () => {
    const onA = vi.fn();
    frameThenPage(
      () => <Page onA={onA} onB={vi.fn()} />,
      (frame) => {
        // The frame was drawn from other values: where it had a link, the page has a button.
        frame.querySelector("section")!.innerHTML = '<a href="#old">old</a>';
        frame.querySelector<HTMLElement>("section a")!.click();
      },
    );
    expect(onA).not.toHaveBeenCalled();
  });

  it("stops holding once the page has taken over", () => {
    const { container, onA } = frameThenPage(
      (h) => <Page onA={h.onA} onB={h.onB} />,
      () => undefined,
    );
    container.querySelector<HTMLElement>("section button")!.click();
    expect(onA).toHaveBeenCalledTimes(1);
  });

  // A press begun on the frame and released after the page took over: the element pressed is gone,
  // so the browser sends no click of its own (or, should it, that click is the only one).
  it.each([
    { released: "over the live control", at: [0, 0], browserClicks: false, clicks: 1 },
    { released: "over the live control, which the browser clicks too", at: [0, 0], browserClicks: true, clicks: 1 },
    { released: "elsewhere", at: [500, 500], browserClicks: false, clicks: 0 },
  ])("a press across the takeover released $released", async ({ at, browserClicks, clicks }) => {
    const { container, onA } = frameThenPage(
      (h) => <Page onA={h.onA} onB={h.onB} />,
      (frame) => frame.querySelector(".icon")!.dispatchEvent(pointer("pointerdown")),
    );
    const live = container.querySelector<HTMLElement>("section button")!;
    // jsdom lays nothing out: the live control's box is the point (0, 0).
    live.dispatchEvent(pointer("pointerup", at[0], at[1]));
    if (browserClicks) live.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(onA).toHaveBeenCalledTimes(clicks);
  });

  it("does not click a control pressed and released on the frame a second time", async () => {
    const { onA } = frameThenPage(
      (h) => <Page onA={h.onA} onB={h.onB} />,
      (frame) => {
        const icon = frame.querySelector<HTMLElement>(".icon")!;
        icon.dispatchEvent(pointer("pointerdown"));
        icon.dispatchEvent(pointer("pointerup"));
        icon.click();
      },
    );
    document.body.dispatchEvent(pointer("pointerup"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(onA).toHaveBeenCalledTimes(1);
  });
});
