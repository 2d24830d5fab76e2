export { HomePage } from "./HomePage";
export { OpenProjectDialog } from "./OpenProjectDialog";
export { OpenProjectButton } from "./OpenProjectButton";
export { OnboardingModal } from "./OnboardingModal";
export { DataDirectoryReminder } from "./DataDirectoryReminder";
