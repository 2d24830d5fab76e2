// The settings page with the account panel and the feedback form in its tabs. Loaded on first use,
// so the main window's first paint does not wait for it.

import type { SettingsTab } from "../lib/windows/events";
import type { AccountState } from "../types";
import { AccountPanel, FeedbackForm } from "../views/account";
import { SettingsPage } from "../views/settings";

export interface SettingsAreaProps {
  initialTab: SettingsTab;
  onAccountState: (state: AccountState) => void;
}

export function SettingsArea({ initialTab, onAccountState }: SettingsAreaProps) {
  return <SettingsPage initialTab={initialTab} accountPanel={<AccountPanel onStateLoaded={onAccountState} />} feedbackForm={<FeedbackForm />} />;
}
