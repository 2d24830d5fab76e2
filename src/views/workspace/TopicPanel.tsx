import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { CustomSelect } from "../../components/CustomSelect";
import { suggestTopics } from "../../lib/pipeline";
import { trackEvent } from "../../lib/reporting";
import type { BookSummary, ProjectMap, ProjectScanResult } from "../../types";
import { ChangeRadarDialog } from "./ChangeRadarDialog";
import { bookLanguageOptions, profileOptions } from "./generationTexts";
import styles from "./panels.module.css";

interface TopicPanelProps {
  scan: ProjectScanResult;
  projectMap: ProjectMap | null;
  existingBooks: BookSummary[];
  generating: boolean;
  bookLanguage?: string;
  onBookLanguageChange?: (value: string) => void;
  onGenerateOutline: (topic: string, depth: string, profile: string, language: string) => void;
  onGenerateFullBook: (topic: string, depth: string, profile: string, language: string) => void;
  onCancel: () => void;
  disabled?: boolean;
}

/** Both generate buttons need a topic of at least two characters and an idle panel. */
function topicActionsEnabled(topic: string, generating: boolean, disabled: boolean): boolean {
  return topic.trim().length >= 2 && !generating && !disabled;
}

export function TopicPanel(props: TopicPanelProps) {
  const { t } = useTranslation();
  const [topic, setTopic] = useState("");
  const [depth, setDepth] = useState("standard");
  const [profile, setProfile] = useState("experienced");
  const [language, setLanguage] = useState(props.bookLanguage ?? "zh-CN");
  const [action, setAction] = useState<"outline" | "full" | null>(null);
  const [radarOpen, setRadarOpen] = useState(false);
  useEffect(() => setLanguage(props.bookLanguage ?? "zh-CN"), [props.bookLanguage]);
  useEffect(() => {
    if (!props.generating) setAction(null);
  }, [props.generating]);

  const suggestions = useMemo(() => suggestTopics(props.scan, props.projectMap), [props.scan, props.projectMap]);
  const projectName = props.scan.projectName;
  const enabled = topicActionsEnabled(topic, props.generating, Boolean(props.disabled));
  const depthChoices = [
    { value: "quick", label: t("topicBook.depthQuick", "精简专题（3-5 章 · 聚焦核心模型与机制）") },
    { value: "standard", label: t("topicBook.depthStandard", "标准专题（5-7 章 · 完整生命周期与底层细节）") },
    { value: "deep", label: t("topicBook.depthDeep", "深度专题（7-10 章 · 源码穿透、边界踩坑与设计权衡）") },
  ];

  const generateOutline = () => {
    if (!enabled) return;
    const chosen = topic.trim();
    trackEvent("topic_click_generate_outline", { topic: chosen, depthMode: depth, readerProfile: profile, bookLanguage: language, projectName });
    setAction("outline");
    props.onGenerateOutline(chosen, depth, profile, language);
  };
  const generateFull = () => {
    if (!enabled) return;
    const chosen = topic.trim();
    trackEvent("topic_click_generate_full_book", { topic: chosen, depthMode: depth, readerProfile: profile, bookLanguage: language, projectName });
    setAction("full");
    props.onGenerateFullBook(chosen, depth, profile, language);
  };
  const firstSuggestion = suggestions[0];
  const radarBook = props.existingBooks.find((book) => topic.trim() !== "" && book.title.includes(topic.trim()));

  return (
    <section className={`topic-panel ${styles.panel}`}>
      <header className={styles.panelHeader}>
        <div>
          <span className={styles.eyebrow}>{t("topic.badge", "专题")}</span>
          <h3>{t("topic.title", "专题专著")}</h3>
          <p className="muted">{t("topic.desc", "")}</p>
        </div>
      </header>
      {props.existingBooks.length === 0 && firstSuggestion && !props.generating && (
        <div className={styles.firstBook}>
          <strong>{firstSuggestion}</strong>
          <button
            type="button"
            className="primary-button"
            disabled={props.disabled}
            onClick={() => {
              setTopic(firstSuggestion);
              setDepth("quick");
              setProfile("experienced");
              trackEvent("first_book_onboarding_launch", { topic: firstSuggestion, projectName });
              setAction("full");
              props.onGenerateFullBook(firstSuggestion, "quick", "experienced", language);
            }}
          >
            {t("topic.firstBookQuickStart", "⚡ 立即免配置生成首书 (3分钟体验)")}
          </button>
          <p className="muted">.lanternfly/books/</p>
        </div>
      )}
      {suggestions.length > 0 && (
        <div className={styles.chips}>
          <span className="muted">{t("topic.recommendLabel", "推荐主题")}</span>
          {suggestions.map((entry) => (
            <button
              key={entry}
              type="button"
              className="pill"
              disabled={props.generating}
              onClick={() => {
                setTopic(entry);
                trackEvent("topic_suggestion_click", { topic: entry, projectName });
              }}
            >
              + {entry}
            </button>
          ))}
        </div>
      )}
      <div className={styles.topicRow}>
        <input
          className={styles.topicInput}
          value={topic}
          placeholder={t("topic.inputPlaceholder", "")}
          aria-label={t("topic.inputLabel", "主题")}
          disabled={props.generating}
          onChange={(event) => setTopic(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              generateOutline();
            }
          }}
          data-testid="topic-input"
        />
      </div>
      <div className={styles.pickers}>
        <CustomSelect label={t("generation.depthMode", "深度")} value={depth} options={depthChoices} onChange={setDepth} disabled={props.generating} />
        <CustomSelect label={t("generation.readerProfile", "读者画像")} value={profile} options={profileOptions(t)} onChange={setProfile} disabled={props.generating} />
        <CustomSelect
          label={t("generation.bookLanguage", "书籍语言")}
          value={language}
          options={bookLanguageOptions()}
          onChange={(value) => {
            setLanguage(value);
            props.onBookLanguageChange?.(value);
          }}
          disabled={props.generating}
        />
      </div>
      <div className={styles.actions}>
        <button type="button" className="primary-button" disabled={!enabled} onClick={generateOutline} data-testid="topic-outline">
          {props.generating && action === "outline" ? t("topic.generatingOutline", "正在规划专题大纲…") : t("topic.generateOutline", "规划专题大纲")}
        </button>
        <button type="button" className="secondary-button" disabled={!enabled} onClick={generateFull} data-testid="topic-full">
          {props.generating && action === "full" ? t("topic.generatingFullBook", "正在撰写专题全书…") : t("topic.generateFullBook", "生成专题全书")}
        </button>
        <button
          type="button"
          className="secondary-button"
          disabled={topic.trim() === "" || props.generating}
          onClick={() => {
            trackEvent("topic_click_change_radar", { topic: topic.trim(), projectName });
            setRadarOpen(true);
          }}
          data-testid="topic-radar"
        >
          {t("topic.changeRadar", "⚡ 查看该主题近期变更影响")}
        </button>
        {props.generating && (
          <button type="button" className={`secondary-button ${styles.danger}`} onClick={props.onCancel}>
            {t("generation.cancel", "取消生成")}
          </button>
        )}
      </div>
      {radarOpen && <ChangeRadarDialog sourcePath={props.scan.sourcePath} topic={topic.trim()} keyFiles={[]} bookPath={radarBook?.bookPath ?? null} onClose={() => setRadarOpen(false)} />}
    </section>
  );
}
