// The two colour themes. The choice is one attribute on the root element; the stylesheet maps it
// to the design tokens.

import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { THEME_KEY } from "../lib/storage/keys";
import { readStoredTheme, type Theme } from "../lib/storage/preferences";
import { writeLocalText } from "../lib/storage/safeStorage";

export { readStoredTheme, type Theme };

function setDocumentTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

/** Called before the first render so no window paints in the wrong theme. */
export function applyStoredTheme(): Theme {
  const theme = readStoredTheme();
  setDocumentTheme(theme);
  return theme;
}

interface ThemeContextValue {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  toggleTheme: () => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<Theme>(readStoredTheme);

  const setTheme = useCallback((next: Theme) => {
    setThemeState(next);
    setDocumentTheme(next);
    // The window has switched already; a storage failure reaches the caller.
    writeLocalText(THEME_KEY, next);
  }, []);

  const toggleTheme = useCallback(() => setTheme(theme === "dark" ? "light" : "dark"), [setTheme, theme]);

  const value = useMemo(() => ({ theme, setTheme, toggleTheme }), [theme, setTheme, toggleTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const context = useContext(ThemeContext);
  if (!context) throw new Error("useTheme must be used within ThemeProvider");
  return context;
}

/** The theme for code that may run outside a provider (diagram renderer, source highlighter). */
export function useCurrentTheme(): Theme {
  const context = useContext(ThemeContext);
  if (context) return context.theme;
  const attribute = document.documentElement.getAttribute("data-theme");
  if (attribute === "light" || attribute === "dark") return attribute;
  return readStoredTheme();
}

export function ThemeSwitch() {
  const { theme, setTheme } = useTheme();
  const { t } = useTranslation();
  return (
    <div className="theme-toggle-row compact" role="group">
      <button type="button" className={theme === "dark" ? "active" : ""} onClick={() => setTheme("dark")}>
        {t("settings.themeDark", "深色")}
      </button>
      <button type="button" className={theme === "light" ? "active" : ""} onClick={() => setTheme("light")}>
        {t("settings.themeLight", "浅色")}
      </button>
    </div>
  );
}
