import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useApiKeyStatus } from "../../components";
import { failureText } from "../../lib/backendClient";
import type { SettingsTab } from "../../lib/windows";
import { DataDirectorySettings } from "./DataDirectorySettings";
import { LanguageSwitcher } from "../../components/LanguageSwitcher";
import { ModelConfigPanel } from "./ModelConfigPanel";
import { styles } from "./styles";
import { showText } from "../../i18n/liveText";

const OPEN_SETTINGS_WINDOW_EVENT = "lnf_open_settings";
const OPEN_STORAGE_SETTINGS_WINDOW_EVENT = "lnf_open_storage_settings";

const TABS: readonly { id: SettingsTab; key: string }[] = [
  { id: "model", key: "settings.tabs.model" },
  { id: "account", key: "settings.tabs.account" },
  { id: "storage", key: "settings.tabs.storage" },
  { id: "feedback", key: "settings.tabs.about" },
];

interface SettingsPageProps {
  initialTab?: SettingsTab;
  /** The account tab's content; the composition root passes the account panel. */
  accountPanel?: ReactNode;
  /** The feedback tab's content; the composition root passes the feedback form. */
  feedbackForm?: ReactNode;
}

export function SettingsPage({ initialTab = "model", accountPanel, feedbackForm }: SettingsPageProps) {
  const { t, i18n } = useTranslation();
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  const key = useApiKeyStatus();
  const keyReady = key.status?.configured ?? false;
  const loadError = key.error ? showText(t, failureText(key.error, i18n.language)) : null;

  useEffect(() => setTab(initialTab), [initialTab]);

  useEffect(() => {
    const toAccount = () => setTab("account");
    const toStorage = () => setTab("storage");
    window.addEventListener(OPEN_SETTINGS_WINDOW_EVENT, toAccount);
    window.addEventListener(OPEN_STORAGE_SETTINGS_WINDOW_EVENT, toStorage);
    return () => {
      window.removeEventListener(OPEN_SETTINGS_WINDOW_EVENT, toAccount);
      window.removeEventListener(OPEN_STORAGE_SETTINGS_WINDOW_EVENT, toStorage);
    };
  }, []);

  return (
    <div className={styles.page} data-testid="settings-page" data-tab={tab}>
      <header className={styles.pageHeader}>
        <h2>{t("settingsPage.title")}</h2>
        {/* In the header, so the panels below do not move when the read answers. */}
        {key.loading && <p className={styles.muted} role="status">{t("settingsPage.loading")}</p>}
        <span className={styles.languageLabel}>
          {t("settings.language.title")}
          <LanguageSwitcher placement="bottom" />
        </span>
      </header>
      <nav className={styles.tabBar} role="tablist" aria-label={t("settings.navAria")}>
        {TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            className={tab === entry.id ? `${styles.tabButton} ${styles.tabButtonActive}` : styles.tabButton}
            onClick={() => setTab(entry.id)}
            data-testid={`settings-tab-${entry.id}`}
          >
            {t(entry.key)}
            {entry.id === "model" && keyReady && <span className={styles.readyDot} title={t("settings.apiKeyReady")} data-testid="settings-key-ready" />}
          </button>
        ))}
      </nav>
      {loadError && <div className={styles.errorBanner} role="alert">{loadError}</div>}
      <div role="tabpanel">
        {tab === "model" && <ModelConfigPanel />}
        {tab === "account" && accountPanel}
        {tab === "storage" && <DataDirectorySettings />}
        {tab === "feedback" && feedbackForm}
      </div>
    </div>
  );
}
