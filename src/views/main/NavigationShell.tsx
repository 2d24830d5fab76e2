import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { LanguageSwitcher } from "../../components/LanguageSwitcher";
import { readSidebarCollapsed, writeSidebarCollapsed } from "../../lib/storage/preferences";
import { APP_VERSION } from "../../lib/reporting";
import { BrandMark, Icon, type IconName } from "../../styles/icons";
import { ThemeSwitch } from "../../styles/theme";
import { runProgressLine, type ShellRun } from "./runBanner";
import styles from "./NavigationShell.module.css";

export type MainView = "home" | "project" | "book" | "settings";

interface NavigationShellProps {
  currentView: MainView;
  navigate: (view: MainView) => void;
  accountStatus: string;
  signedIn: boolean;
  activeRun?: ShellRun | null;
  onFocusRun?: () => void;
  onCancelRun?: () => void;
  children: ReactNode;
}

const MENU: { view: MainView; key: string; fallback: string; icon: IconName }[] = [
  { view: "home", key: "nav.home", fallback: "首页", icon: "home" },
  { view: "project", key: "nav.project", fallback: "项目", icon: "folder" },
  { view: "settings", key: "nav.settings", fallback: "设置", icon: "gear" },
];

/** Ctrl+B, or Cmd+B where the keyboard has it, without other modifiers. */
export function isSidebarShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "b";
}

export function NavigationShell(props: NavigationShellProps) {
  const { t } = useTranslation();
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);

  const toggle = useCallback((next?: boolean) => {
    setCollapsed((value) => {
      const result = next ?? !value;
      writeSidebarCollapsed(result);
      return result;
    });
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSidebarShortcut(event)) return;
      event.preventDefault();
      toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);

  const run = props.activeRun;
  return (
    <div className={`app-shell ${styles.shell} ${collapsed ? `sidebar-collapsed ${styles.collapsed}` : ""}`}>
      {!collapsed && (
        <aside className={`app-sidebar ${styles.sidebar}`} aria-label={t("nav.menu", "菜单")}>
          <div className={styles.brandRow}>
            <button type="button" className={`sidebar-brand ${styles.brand}`} onClick={() => props.navigate("home")}>
              <span className={`sidebar-brand-badge ${styles.brandIcon}`} aria-hidden="true" data-testid="brand-badge">
                <BrandMark size={24} />
              </span>
              <span className={styles.brandText}>
                <span className={`brand-name ${styles.brandName}`}>
                  Lanternfly <span className={styles.versionBadge}>v{APP_VERSION}</span>
                </span>
                <span className={styles.tagline} data-testid="tagline">
                  {t("common.appTagline", "AI 架构洞察与体系化成书引擎")}
                </span>
              </span>
            </button>
            <button
              type="button"
              className={`sidebar-collapse-btn ${styles.iconButton}`}
              title={t("nav.collapseMenuHint", "收起侧栏，留出更多阅读空间")}
              aria-label={t("nav.collapseMenuHint", "收起侧栏，留出更多阅读空间")}
              onClick={() => toggle(true)}
            >
              <Icon name="collapse" size={16} />
            </button>
          </div>
          <nav className={styles.menu}>
            <div className={styles.menuLabel}>{t("nav.menu", "菜单")}</div>
            {MENU.map((entry) => (
              <button
                key={entry.view}
                type="button"
                className={`nav-item ${styles.navItem} ${props.currentView === entry.view ? `active ${styles.active}` : ""}`}
                aria-current={props.currentView === entry.view ? "page" : undefined}
                onClick={() => props.navigate(entry.view)}
              >
                <Icon name={entry.icon} size={16} aria-hidden="true" /> {t(entry.key, entry.fallback)}
              </button>
            ))}
          </nav>
          <div className={styles.footer}>
            <button type="button" className={`account-card ${styles.accountCard}`} onClick={() => props.navigate("settings")}>
              <span className={`status-dot ${props.signedIn ? "online" : "idle"} ${styles.dot} ${props.signedIn ? styles.online : ""}`} />
              <span data-testid="account-status">{props.accountStatus}</span>
            </button>
            <div className={styles.footerRow}>
              <span className="theme-row-label">{t("common.theme", "主题")}</span>
              <ThemeSwitch />
            </div>
            <div className={styles.footerRow}>
              <span className="theme-row-label">{t("common.language", "语言")}</span>
              <LanguageSwitcher />
            </div>
          </div>
        </aside>
      )}
      {collapsed && (
        <button
          type="button"
          className={`sidebar-floating-toggle-btn ${styles.floating}`}
          title={t("nav.expandMenuHint", "展开侧栏以显示完整导航")}
          onClick={() => toggle(false)}
        >
          <Icon name="expand" size={16} /> {t("nav.expandMenu", "展开菜单")}
        </button>
      )}
      <main className={`app-main ${styles.main}`}>
        {run && (
          <div className={`global-pipeline-banner ${styles.runBanner}`} role="status">
            <div className={styles.runText}>
              <strong>
                {run.kind === "incremental" ? t("pipeline.incrementalTitle", "增量更新") : t("pipeline.title", "生成任务")} · {run.bookTitle}
              </strong>
              <span className={`pipeline-progress-line ${styles.runLine}`}>{runProgressLine(t, run)}</span>
              <span className="muted">{t("pipeline.backgroundNotice", "生成在后台进行，你可以继续浏览其他页面。")}</span>
            </div>
            <div className={styles.runActions}>
              {props.onFocusRun && (
                <button type="button" className="secondary-button compact" onClick={props.onFocusRun}>
                  {t("pipeline.openBook", "打开书籍")}
                </button>
              )}
              {props.onCancelRun && (
                <button type="button" className="secondary-button compact" onClick={props.onCancelRun}>
                  {t("pipeline.cancel", "取消")}
                </button>
              )}
            </div>
          </div>
        )}
        {props.children}
      </main>
    </div>
  );
}
