import { useTranslation } from "react-i18next";
import { bookLanguageLabel, describeDepthSpecs, describeProfileHints, shortDepth, shortProfile, shortToken } from "./generationTexts";
import type { TFunction } from "i18next";
import styles from "./panels.module.css";

/** A title that names a value: filled in where the text places it, else appended. */
function prefixed(t: TFunction, key: string, fallback: string, name: string, value: string): string {
  const raw = t(key, fallback);
  return raw.includes(`{{${name}}}`) ? t(key, { defaultValue: fallback, [name]: value }) : `${raw}${value}`;
}

interface GenerationSettingsCalloutProps {
  depthMode: string;
  readerProfile: string;
  bookLanguage: string;
  tokenStrategy?: string;
  estimateLine?: string;
  locked?: boolean;
  footerNote?: string;
}

/** What the chosen settings mean for length, speed, cost and tone. */
export function GenerationSettingsCallout({ depthMode, readerProfile, bookLanguage, tokenStrategy = "unlimited", estimateLine, locked = false, footerNote }: GenerationSettingsCalloutProps) {
  const { t } = useTranslation();
  const specs = describeDepthSpecs(t, depthMode, tokenStrategy);
  const hints = describeProfileHints(t, readerProfile);
  const unlimited = tokenStrategy !== "economical";
  return (
    <div className={`generation-settings-callout ${styles.callout}`} role="note">
      <div className={styles.calloutBlock}>
        <strong>{prefixed(t, "generation.depthPrefix", "深度：{{mode}}", "mode", shortDepth(t, depthMode))}</strong>
        <div className={styles.pills}>
          <span className={`pill ${unlimited ? "token-unlimited-pill" : "muted-pill"}`}>{shortToken(t, tokenStrategy)}</span>
          <span className="pill">{specs.costHint}</span>
          <span className="pill muted">{specs.speedHint}</span>
        </div>
        <ul className={styles.calloutList}>
          <li>
            {t("generation.wordsEstimated", {
              defaultValue: "每章正文约 {{words}} 字；大纲阶段最多约 {{chapters}} 章",
              words: specs.wordsPerChapter,
              count: specs.wordsPerChapter as unknown as number,
              chapters: specs.maxChapters,
            })}
          </li>
          <li>{specs.sectionHint}</li>
        </ul>
      </div>
      <div className={styles.calloutBlock}>
        <strong>{prefixed(t, "generation.readerPrefix", "读者：{{profile}}", "profile", shortProfile(t, readerProfile))}</strong>
        <div className={styles.pills}>
          <span className="pill">{bookLanguageLabel(bookLanguage)}</span>
        </div>
        <ul className={styles.calloutList}>
          <li>{hints.toneHint}</li>
          <li>{hints.outlineHint}</li>
          <li>{unlimited ? t("generation.fullContextReady", "全量源码大上下文注入与 FACT 引用自省校准已就绪") : t("generation.compactSlice", "紧凑切片模式，优先降低 Token 消耗")}</li>
        </ul>
      </div>
      {estimateLine && <p className={`generation-estimate-line ${styles.estimate}`}>{estimateLine}</p>}
      <p className={`muted ${styles.footerNote}`}>
        {footerNote ?? (locked ? t("generation.settingsFixedHint", "") : t("generation.settingsSwitchHint", ""))}
      </p>
    </div>
  );
}
