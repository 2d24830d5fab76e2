export { HomePage, type HomePageProps } from "./HomePage";
export { OpenProjectDialog, type OpenProjectDialogProps } from "./OpenProjectDialog";
export { OpenProjectButton } from "./OpenProjectButton";
export { OnboardingModal, type OnboardingModalProps } from "./OnboardingModal";
export { DataDirectoryReminder } from "./DataDirectoryReminder";
