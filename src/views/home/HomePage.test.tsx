import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { HomePage } from "./HomePage";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { createAppQueryClient } from "../../lib/query";

withInterfaceLanguage("zh-CN");
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function home(calls: string[], scanning = false) {
  return render(
    <QueryClientProvider client={createAppQueryClient()}>
      <HomePage
        onOpenFolder={() => calls.push("folder")}
        scanning={scanning}
        recentProjects={[]}
        onSelectRecent={() => calls.push("recent")}
        onOpenSettings={() => calls.push("settings")}
        onOpenClone={() => calls.push("clone")}
        onOpenSample={() => calls.push("sample")}
      />
    </QueryClientProvider>,
  );
}

const highlighted = () => document.querySelectorAll(".home-demo-line-highlight").length;

describe("HomePage demonstration", () => {
  it("starts on the brief tab and shows each representation's catalogue texts", () => {
    home([]);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.getAttribute("aria-selected"))).toEqual(["true", "false", "false", "false"]);
    expect(screen.getByRole("tabpanel").dataset.demoTab).toBe("brief");
    fireEvent.click(tabs[3]!);
    expect(screen.getByRole("tabpanel").dataset.demoTab).toBe("book");
    expect(screen.getByRole("tabpanel").textContent).toContain(i18next.t("home.mockup.bookHeading"));
  });

  it("replays the source highlight when the fact box is clicked: off at once, on again 50 ms later", () => {
    vi.useFakeTimers();
    home([]);
    fireEvent.click(screen.getAllByRole("tab")[3]!);
    const lit = highlighted();
    expect(lit).toBeGreaterThan(0);
    fireEvent.click(document.querySelector(".home-demo-fact")!);
    expect(highlighted()).toBe(0);
    act(() => vi.advanceTimersByTime(49));
    expect(highlighted()).toBe(0);
    act(() => vi.advanceTimersByTime(1));
    expect(highlighted()).toBe(lit);
  });

  it.each([
    [false, ["folder"]],
    [true, []],
  ])("the strip under it repeats the open-project action (scanning %s)", (scanning, expected) => {
    const calls: string[] = [];
    home(calls, scanning);
    const strip = screen.getByTestId("home-demo-strip-open");
    expect(strip.textContent).toBe(i18next.t("home.mockupStripBtn"));
    fireEvent.click(strip);
    expect(calls).toEqual(expected);
  });
});
