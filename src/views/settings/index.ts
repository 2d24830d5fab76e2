export { SettingsPage, type SettingsPageProps, OPEN_SETTINGS_WINDOW_EVENT, OPEN_STORAGE_SETTINGS_WINDOW_EVENT } from "./SettingsPage";
export { ModelConfigPanel, type ModelConfigPanelProps } from "./ModelConfigPanel";
export { DataDirectorySettings } from "./DataDirectorySettings";
