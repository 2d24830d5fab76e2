// The settings page with the account panel and the feedback form in its tabs. Loaded on first use,
// so the main window's first paint does not wait for it.

import type { SettingsTab } from "../lib/windows/events";
import { AccountPanel, FeedbackForm } from "../views/account";
import { SettingsPage } from "../views/settings";

interface SettingsAreaProps {
  initialTab: SettingsTab;
}

export function SettingsArea({ initialTab }: SettingsAreaProps) {
  return <SettingsPage initialTab={initialTab} accountPanel={<AccountPanel />} feedbackForm={<FeedbackForm />} />;
}
