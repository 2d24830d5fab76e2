import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { App } from "./App";

describe("App", () => {
  it("renders the application title", () => {
    const view = render(<App />);
    expect(view.getByRole("heading").textContent).toBe("Lanternfly");
  });
});
