export { AccountPanel } from "./AccountPanel";
export { CaptchaSlider } from "./CaptchaSlider";
export { FeedbackForm } from "./FeedbackForm";
export { ForceUpdateDialog, shouldBlockForUpdate } from "./ForceUpdateDialog";
export { StartupUpdateCheck } from "./StartupUpdateCheck";
