import { render } from "@testing-library/react";
import { expect, it } from "vitest";

// The two tests run in order: the second finds the page the first rendered into empty again.
it("renders a view and leaves it for the shared clean-up", () => {
  render(<p data-testid="left-mounted">still here?</p>);
  expect(document.body.querySelector("[data-testid=left-mounted]")).not.toBeNull();
});

it("finds the view of the test before unmounted", () => {
  expect(document.body.querySelector("[data-testid=left-mounted]")).toBeNull();
  expect(document.body.innerHTML).toBe("");
});
