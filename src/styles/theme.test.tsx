import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook } from "@testing-library/react";
import { applyStoredTheme, readStoredTheme, ThemeProvider, ThemeSwitch, useCurrentTheme, useTheme } from "./theme";
import { THEME_TOKENS } from "./tokenNames";

afterEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  vi.restoreAllMocks();
});

describe("stored theme", () => {
  it.each<[string | null, string]>([
    [null, "dark"],
    ["light", "light"],
    ["dark", "dark"],
    ["Light", "dark"],
    ["blue", "dark"],
  ])("stored %j reads as %s and is applied to the root element", (stored, theme) => {
    if (stored !== null) localStorage.setItem("lanternfly-theme", stored);
    expect(readStoredTheme()).toBe(theme);
    expect(applyStoredTheme()).toBe(theme);
    expect(document.documentElement.getAttribute("data-theme")).toBe(theme);
  });
});

describe("ThemeProvider", () => {
  it("switches, stores and toggles the theme", () => {
    const { result } = renderHook(() => useTheme(), { wrapper: ThemeProvider });
    expect(result.current.theme).toBe("dark");
    act(() => result.current.setTheme("light"));
    expect([result.current.theme, localStorage.getItem("lanternfly-theme"), document.documentElement.dataset.theme]).toEqual(["light", "light", "light"]);
    act(() => result.current.toggleTheme());
    expect(result.current.theme).toBe("dark");
  });

  it("switches the window before a failing store reports", () => {
    const { result } = renderHook(() => useTheme(), { wrapper: ThemeProvider });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => act(() => result.current.setTheme("light"))).toThrow();
    expect(document.documentElement.dataset.theme).toBe("light");
  });

  it("useTheme outside a provider names the mistake", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useTheme())).toThrow("useTheme must be used within ThemeProvider");
  });

  it("useCurrentTheme outside a provider follows the root element, then storage", () => {
    document.documentElement.setAttribute("data-theme", "light");
    expect(renderHook(() => useCurrentTheme()).result.current).toBe("light");
    document.documentElement.removeAttribute("data-theme");
    localStorage.setItem("lanternfly-theme", "light");
    expect(renderHook(() => useCurrentTheme()).result.current).toBe("light");
  });

  it("ThemeSwitch marks the current theme and sets the other", () => {
    const view = render(
      <ThemeProvider>
        <ThemeSwitch />
      </ThemeProvider>,
    );
    const [dark, light] = view.getAllByRole("button");
    expect(dark!.className).toBe("active");
    act(() => light!.click());
    expect(light!.className).toBe("active");
    expect(localStorage.getItem("lanternfly-theme")).toBe("light");
  });
});

describe("stylesheet tokens", () => {
  const css = readFileSync(resolve(__dirname, "tokens.css"), "utf8");
  const block = (selector: string) => {
    const start = css.indexOf(selector);
    return css.slice(start, css.indexOf("}", start));
  };
  const declared = (text: string) => [...text.matchAll(/^\s+(--[a-z0-9-]+):/gm)].map((match) => match[1]);

  it.each([':root,\n[data-theme="dark"]', '[data-theme="light"]'])("%s defines every token once, with a colour scheme", (selector) => {
    const text = block(selector);
    expect(declared(text)).toEqual([...THEME_TOKENS]);
    expect(text).toMatch(/color-scheme: (dark|light);/);
  });

  it("leaves no literal colour in any other stylesheet", () => {
    const sheets = readdirSync(resolve(__dirname, ".."), { recursive: true, encoding: "utf8" })
      .filter((file) => file.endsWith(".css") && !file.endsWith("tokens.css"));
    expect(sheets.length).toBeGreaterThan(20);
    const literals = sheets.flatMap((file) =>
      readFileSync(resolve(__dirname, "..", file), "utf8")
        .split("\n")
        .filter((line) => /#[0-9a-f]{3,8}\b|\b(rgba?|hsla?)\(/i.test(line))
        .map((line) => `${file}: ${line.trim()}`),
    );
    expect(literals).toEqual([]);
  });

  it("has 65 tokens whose values differ between the themes where a theme needs it", () => {
    expect(THEME_TOKENS).toHaveLength(65);
    const value = (text: string, token: string) => new RegExp(`${token}: ([^;]+);`).exec(text)?.[1];
    const dark = block(':root,\n[data-theme="dark"]');
    const light = block('[data-theme="light"]');
    expect([value(dark, "--bg-page"), value(light, "--bg-page")]).toEqual(["#090d16", "#f4f6fb"]);
    expect(value(dark, "--mermaid-bg")).toBe("#161b22");
  });

  it("paints the primary button from the theme tokens in both themes", () => {
    const base = readFileSync(resolve(__dirname, "base.css"), "utf8");
    const start = base.indexOf("\n.primary-button {");
    const rule = base.slice(start, base.indexOf("}", start));
    expect(rule).toContain("background: var(--btn-primary-bg);");
    expect(rule).toContain("color: var(--btn-primary-text);");
    expect(rule).not.toMatch(/#[0-9a-f]{3,8}|rgba?\(/i);
    for (const selector of [':root,\n[data-theme="dark"]', '[data-theme="light"]']) {
      expect(block(selector)).toMatch(/--btn-primary-bg: linear-gradient\(/);
    }
  });

  it("keeps the brand colours out of the themes: a white and yellow mark on one gradient badge", () => {
    const brand = block("/* Brand colours");
    expect(declared(brand)).toEqual(["--brand-badge-bg", "--brand-mark-outline", "--brand-mark-braces"]);
    expect(brand).toContain("--brand-badge-bg: linear-gradient(135deg, #0ea5e9 0%, #6366f1 50%, #a855f7 100%);");
    expect(brand).toContain("--brand-mark-outline: #ffffff;");
    expect(brand).toContain("--brand-mark-braces: #fde047;");
    for (const selector of [':root,\n[data-theme="dark"]', '[data-theme="light"]']) expect(block(selector)).not.toContain("--brand-");
  });
  it("gives the page an icon painted in the brand colours", () => {
    const page = readFileSync(resolve(__dirname, "../../index.html"), "utf8");
    expect(page).toContain('<link rel="icon" type="image/svg+xml" href="/favicon.svg" />');
    const icon = readFileSync(resolve(__dirname, "../../public/favicon.svg"), "utf8");
    expect(icon).toMatch(/<svg [^>]*width="32" height="32"/);
    expect(icon).toMatch(/<rect width="32" height="32" rx="8" fill="url\(#badge\)"\/>/);
    const badge = /--brand-badge-bg: ([^;]+);/.exec(css)![1]!;
    const stops = [...icon.matchAll(/stop-color="(#[0-9a-f]{6})"/g)].map((match) => match[1]);
    expect(stops).toEqual(badge.match(/#[0-9a-f]{6}/g));
    const outline = /--brand-mark-outline: (#[0-9a-f]{6});/.exec(css)![1]!;
    const braces = /--brand-mark-braces: (#[0-9a-f]{6});/.exec(css)![1]!;
    expect([...icon.matchAll(/stroke="(#[0-9a-f]{6})"/g)].map((match) => match[1])).toEqual([outline, outline, outline, braces]);
  });
});

describe("icons", () => {
  it("draws every icon as a stroked line icon of the asked size", async () => {
    const { Icon, BrandMark } = await import("./icons");
    const names = ["home", "folder", "code", "book", "gear", "check", "collapse", "expand"] as const;
    for (const name of names) {
      const view = render(<Icon name={name} size={24} />);
      const svg = view.container.querySelector("svg")!;
      expect([svg.getAttribute("viewBox"), svg.getAttribute("width"), svg.getAttribute("fill"), svg.getAttribute("stroke")]).toEqual(["0 0 24 24", "24", "none", "currentColor"]);
      expect(svg.children.length).toBeGreaterThan(0);
      view.unmount();
    }
    const brand = render(<BrandMark />).container.querySelector("svg")!;
    expect(brand.getAttribute("width")).toBe("20");
    // Outline and braces take the brand tokens, never the theme's text colour.
    const strokes = [...brand.querySelectorAll("path")].map((path) => (path as SVGPathElement).style.stroke);
    expect(strokes).toEqual(["var(--brand-mark-outline)", "var(--brand-mark-outline)", "var(--brand-mark-outline)", "var(--brand-mark-braces)"]);
  });
});
