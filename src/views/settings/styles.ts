// The settings views' class names: the shared configuration-page rules plus this area's own.
import shared from "../../components/forms/forms.module.css";
import own from "./settings.module.css";

export const styles: Record<string, string> = { ...shared, ...own };
