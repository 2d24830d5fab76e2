import { useTranslation } from "react-i18next";
import { CustomSelect } from "../../components/CustomSelect";
import type { BookOutline } from "../../types";
import { GenerationSettingsCallout } from "./GenerationSettingsCallout";
import { bookLanguageOptions, depthOptions, profileOptions, settingsEstimateLine, tokenOptions } from "./generationTexts";
import styles from "./panels.module.css";

interface GenerationSettingsPanelProps {
  depthMode: string;
  readerProfile: string;
  bookLanguage?: string;
  tokenStrategy?: string;
  phase?: string | null;
  generating: boolean;
  pendingOutline: BookOutline | null;
  hasExistingBooks: boolean;
  onDepthModeChange: (value: string) => void;
  onReaderProfileChange: (value: string) => void;
  onBookLanguageChange?: (value: string) => void;
  onTokenStrategyChange?: (value: string) => void;
  onGenerate: () => void;
  onCancel: () => void;
  disabled?: boolean;
}

const PHASE_LABELS: Record<string, [string, string]> = {
  scan: ["generation.phaseScan", "扫描项目"],
  architecture: ["generation.phaseArch", "规划大纲"],
  writing: ["generation.phaseWriting", "撰写章节"],
  adjacentPolish: ["generation.phaseAdj", "邻接润色"],
  bookPolish: ["generation.phaseBook", "全书编排"],
  done: ["generation.phaseDone", "已完成"],
  failed: ["generation.phaseFailed", "失败"],
  cancelled: ["generation.phaseCancelled", "已取消"],
};

export function generationPhaseLabel(t: (key: string, fallback: string) => string, phase: string): string {
  const entry = PHASE_LABELS[phase];
  return entry ? t(entry[0], entry[1]) : phase;
}

export function GenerationSettingsPanel(props: GenerationSettingsPanelProps) {
  const { t, i18n } = useTranslation();
  const bookLanguage = props.bookLanguage ?? "zh-CN";
  const tokenStrategy = props.tokenStrategy ?? "unlimited";
  const estimate = settingsEstimateLine(t, i18n.language || "zh-CN", props.depthMode, tokenStrategy, props.pendingOutline);
  const locked = props.generating;
  return (
    <section className={`generation-settings-panel ${styles.panel}`}>
      <header className={styles.panelHeader}>
        <div>
          <span className={styles.eyebrow}>{t("generation.title", "生成解读书籍")}</span>
          <h3>{props.hasExistingBooks ? t("generation.regenerateTitle", "重新生成大纲") : t("generation.title", "生成解读书籍")}</h3>
        </div>
        {props.phase && <span className="badge generation-phase-badge">{generationPhaseLabel(t, props.phase)}</span>}
      </header>
      <div className={styles.pickers}>
        <CustomSelect label={t("generation.readerProfile", "读者画像")} value={props.readerProfile} options={profileOptions(t)} onChange={props.onReaderProfileChange} disabled={locked} />
        <CustomSelect label={t("generation.depthMode", "深度")} value={props.depthMode} options={depthOptions(t)} onChange={props.onDepthModeChange} disabled={locked} />
        {props.onBookLanguageChange && (
          <CustomSelect label={t("generation.bookLanguage", "书籍语言")} value={bookLanguage} options={bookLanguageOptions()} onChange={props.onBookLanguageChange} disabled={locked} />
        )}
        {props.onTokenStrategyChange && (
          <CustomSelect label={t("generation.tokenStrategy", "Token 策略")} value={tokenStrategy} options={tokenOptions(t)} onChange={props.onTokenStrategyChange} disabled={locked} />
        )}
      </div>
      <GenerationSettingsCallout depthMode={props.depthMode} readerProfile={props.readerProfile} bookLanguage={bookLanguage} tokenStrategy={tokenStrategy} estimateLine={estimate} />
      <p className="muted">{props.hasExistingBooks ? t("generation.step1Rehint", "") : t("generation.step1Hint", "")}</p>
      <div className={styles.actions}>
        <button
          type="button"
          className={props.hasExistingBooks ? "secondary-button" : "primary-button"}
          disabled={props.generating || props.disabled}
          onClick={props.onGenerate}
          data-testid="generate-outline"
        >
          {props.generating
            ? t("generation.generating", "正在生成大纲...")
            : props.hasExistingBooks
              ? t("generation.regenerateOutline", "重新生成大纲（新建书籍）")
              : t("generation.startGenerate", "生成书籍大纲")}
        </button>
        {props.generating && (
          <button type="button" className={`secondary-button ${styles.danger}`} onClick={props.onCancel} data-testid="cancel-outline">
            {t("generation.cancel", "取消生成")}
          </button>
        )}
      </div>
    </section>
  );
}
