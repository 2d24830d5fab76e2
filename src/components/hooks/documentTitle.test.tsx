import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { useTitleOverlay, useWindowTitle } from "./documentTitle";

afterEach(cleanup);

function Window({ title, overlay }: { title?: string; overlay?: string }) {
  return title === undefined ? <Overlay overlay={overlay} /> : <Titled title={title} overlay={overlay} />;
}

function Titled({ title, overlay }: { title: string; overlay?: string }) {
  useWindowTitle(title);
  return <Overlay overlay={overlay} />;
}

function Overlay({ overlay }: { overlay?: string }) {
  useTitleOverlay(overlay);
  return null;
}

it("keeps an overlay in front of a window title that changes meanwhile, then shows the new window title", () => {
  const view = render(<Window title="Main" />);
  expect(document.title).toBe("Main");
  view.rerender(<Window title="Main" overlay="Lanternfly - demo - a.rs" />);
  expect(document.title).toBe("Lanternfly - demo - a.rs");
  // Both change in one commit, as on a switch of the interface language.
  view.rerender(<Window title="Haupt" overlay="Lanternfly - Projekt - a.rs" />);
  expect(document.title).toBe("Lanternfly - Projekt - a.rs");
  view.rerender(<Window title="Haupt" />);
  expect(document.title).toBe("Haupt");
});

it("gives back the page's earlier title where the window sets none", () => {
  document.title = "page";
  const view = render(<Window overlay="Lanternfly - demo - a.rs" />);
  expect(document.title).toBe("Lanternfly - demo - a.rs");
  view.rerender(<Window overlay="Lanternfly - demo - b.rs" />);
  view.unmount();
  expect(document.title).toBe("page");
});
