export { SettingsPage } from "./SettingsPage";
export { ModelConfigPanel } from "./ModelConfigPanel";
export { DataDirectorySettings } from "./DataDirectorySettings";
