import { useTranslation } from "react-i18next";
import styles from "./project.module.css";

/** The AI state every tier shows and the optional button that starts a model run. */
export interface AiTierProps {
  isAiGenerated?: boolean;
  isAiGenerating?: boolean;
  onTriggerAiGeneration?: () => void;
}

export function AiTrigger({ isAiGenerated, isAiGenerating, onTriggerAiGeneration }: AiTierProps) {
  const { t } = useTranslation();
  if (!onTriggerAiGeneration) return null;
  const label = isAiGenerating
    ? `⏳ ${t("representation.aiTriggerGenerating")}`
    : isAiGenerated
      ? `✨ ${t("representation.aiTriggerRegenerate")}`
      : `✨ ${t("representation.aiTriggerStart")}`;
  return (
    <button type="button" className={styles.primary} disabled={isAiGenerating} onClick={onTriggerAiGeneration} data-testid="ai-trigger">
      {label}
    </button>
  );
}
