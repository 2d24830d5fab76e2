import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { App } from "./App";
import { ThemeProvider } from "../styles/theme";
import { SAMPLE_BOOK_ID } from "../lib/backendClient";

describe("App", () => {
  it("renders the application title and lists the sample book from the in-page mock", async () => {
    const view = render(
      <ThemeProvider>
        <App />
      </ThemeProvider>,
    );
    expect(view.getByRole("heading", { level: 1 }).textContent).toBe("Lanternfly");
    const sample = await view.findByText((_, element) => element?.getAttribute("data-book-id") === SAMPLE_BOOK_ID);
    expect(sample).toBeTruthy();
  });
});
