export { AccountPanel } from "./AccountPanel";
export { CaptchaSlider, type CaptchaSliderProps } from "./CaptchaSlider";
export { FeedbackForm } from "./FeedbackForm";
export { ForceUpdateDialog, shouldBlockForUpdate, type ForceUpdateDialogProps } from "./ForceUpdateDialog";
export { StartupUpdateCheck } from "./StartupUpdateCheck";
