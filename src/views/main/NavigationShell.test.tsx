import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { NavigationShell, isSidebarShortcut } from "./NavigationShell";
import { runProgressLine, type ShellRun } from "./runBanner";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { ThemeProvider } from "../../styles/theme";

withInterfaceLanguage("zh-CN");
afterEach(() => {
  cleanup();
  localStorage.clear();
});

function shell(props: Partial<Parameters<typeof NavigationShell>[0]> = {}) {
  return render(
    <ThemeProvider>
      <NavigationShell currentView="home" navigate={() => undefined} accountStatus="未登录" signedIn={false} {...props}>
        <p>content</p>
      </NavigationShell>
    </ThemeProvider>,
  );
}

describe("NavigationShell", () => {
  it("collapses on Ctrl+B and on Meta+B, stores the choice and starts collapsed next time", () => {
    const first = shell();
    const root = () => first.container.querySelector(".app-shell")!;
    expect(root().classList.contains("sidebar-collapsed")).toBe(false);
    fireEvent.keyDown(window, { key: "b", ctrlKey: true });
    expect(root().classList.contains("sidebar-collapsed")).toBe(true);
    expect(localStorage.getItem("lnf_sidebar_collapsed")).toBe("true");
    expect(first.container.querySelector(".sidebar-floating-toggle-btn")).not.toBeNull();
    first.unmount();

    const second = shell();
    expect(second.container.querySelector(".app-shell")!.classList.contains("sidebar-collapsed")).toBe(true);
    fireEvent.keyDown(window, { key: "B", metaKey: true });
    expect(second.container.querySelector(".app-shell")!.classList.contains("sidebar-collapsed")).toBe(false);
    expect(localStorage.getItem("lnf_sidebar_collapsed")).toBe("false");
  });

  it.each([
    [{ key: "b", ctrlKey: true, metaKey: false, altKey: false, shiftKey: false }, true],
    [{ key: "b", ctrlKey: false, metaKey: true, altKey: false, shiftKey: false }, true],
    [{ key: "b", ctrlKey: true, metaKey: false, altKey: false, shiftKey: true }, false],
    [{ key: "b", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false }, false],
    [{ key: "k", ctrlKey: true, metaKey: false, altKey: false, shiftKey: false }, false],
  ])("shortcut %o → %s", (event, expected) => {
    expect(isSidebarShortcut(event)).toBe(expected);
  });

  it("marks the current menu entry and navigates from the menu and the account card", () => {
    const visits: string[] = [];
    const view = shell({ currentView: "project", navigate: (next) => visits.push(next) });
    const project = view.getByRole("button", { name: /项目/ });
    expect(project.classList.contains("active")).toBe(true);
    fireEvent.click(view.getByRole("button", { name: /设置/ }));
    fireEvent.click(view.getByTestId("account-status"));
    expect(visits).toEqual(["settings", "settings"]);
  });

  it("shows the progress banner with the run's buttons only while a run is active", () => {
    let focused = 0;
    const run: ShellRun = { kind: "full", bookTitle: "Demo", progress: { completed: 2, total: 5, phase: "writing", currentChapter: { order: 3, title: "Parser" } } };
    const view = shell({ activeRun: run, onFocusRun: () => focused++ });
    const banner = view.getByRole("status");
    expect(banner.className).toContain("global-pipeline-banner");
    expect(banner.textContent).toContain("2/5 章 · 撰写章节 · 第 3 章 · Parser");
    fireEvent.click(view.getByRole("button", { name: "打开书籍" }));
    expect(focused).toBe(1);
    expect(view.queryByRole("button", { name: "取消" })).toBeNull();
  });
});

describe("runProgressLine", () => {
  const t = i18next.getFixedT("zh-CN");
  it.each<[ShellRun, string]>([
    [{ kind: "full", bookTitle: "A", progress: { completed: 0, total: 4, phase: "bookPolish" } }, "0/4 章 · 全书编排"],
    [{ kind: "full", bookTitle: "A", progress: { completed: 1, total: 4, phase: "mystery" } }, "1/4 章 · mystery"],
    [{ kind: "full", bookTitle: "A", progress: { completed: 0, total: 0, phase: "writing" } }, "正在生成《A》"],
    [{ kind: "incremental", bookTitle: "B" }, "正在增量更新《B》"],
  ])("%o", (run, line) => {
    expect(runProgressLine(t, run)).toBe(line);
  });
});
