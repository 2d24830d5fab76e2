import { useState } from "react";
import { useTranslation } from "react-i18next";
import { topicChapterCount, type ProjectTopicItem } from "../../lib/analyzers";
import { openRepresentationWindow } from "../../lib/windows";
import { TierMarkdown } from "./TierMarkdown";
import { AiTrigger, type AiTierProps } from "./AiTrigger";
import { baseName, tagStyle, topicShortTitle, topicTagText, type Navigate } from "./tierStyle";
import styles from "./project.module.css";

interface ProjectTopicsTierProps extends AiTierProps {
  topics: ProjectTopicItem[];
  onNavigate: Navigate;
  projectName?: string;
  sourcePath?: string;
  isStandaloneWindow?: boolean;
  onGenerateTopicBook?: (title: string, sourceFiles: string[], chapterCount: number) => void;
}

export function ProjectTopicsTier(props: ProjectTopicsTierProps) {
  const { t, i18n } = useTranslation();
  const { topics, onNavigate } = props;
  const [index, setIndex] = useState(0);
  if (topics.length === 0) return <div className={styles.empty}>{t("representation.emptyTopics", "暂无可用的项目主题分析。")}</div>;
  const topic = topics[Math.min(index, topics.length - 1)]!;
  const chapters = topicChapterCount(topic);
  const tagText = (tag: string) => topicTagText(tag, (key, fallback) => t(key, fallback));
  return (
    <div className={styles.tierBook} data-testid="topics-tier">
      <nav className={styles.toc}>
        <div className={styles.tocHead}>
          {t("representation.tocTopicsTitle", "主题大纲")} <span>{t("representation.tocTopicsBadge", { count: topics.length })}</span>
        </div>
        {topics.map((item, i) => (
          <button key={item.id} type="button" className={i === index ? styles.tocActive : styles.tocItem} onClick={() => setIndex(i)} data-testid="topic-toc">
            <span>0{i + 1}</span> <span className={styles.tag} style={tagStyle(item.tag)}>{tagText(item.tag)}</span>{" "}
            <span className={styles.muted}>{t("representation.adaptiveChapters", { count: topicChapterCount(item) })}</span> {item.title}
          </button>
        ))}
      </nav>
      <article className={styles.tierBody}>
        <div className={styles.toolbar}>
          <span className={styles.badge}>{t("representation.tierHeader.topics")}</span>
          <span className={styles.muted}>{t("representation.tier3Desc")}</span>
          <AiTrigger {...props} />
          {!props.isStandaloneWindow && props.sourcePath && (
            <button type="button" className={styles.linkButton} title={t("representation.openStandaloneTopicsTitle")} data-testid="open-standalone"
              onClick={() => void openRepresentationWindow("topics", props.sourcePath!, props.projectName || "项目代码", i18n.language)}>
              {t("representation.openStandalone", "独立窗口阅读")}
            </button>
          )}
        </div>
        <div className={styles.eyebrow}>
          0{index + 1} {topic.architectureRole} <span className={styles.tag} style={tagStyle(topic.tag)}>{tagText(topic.tag)}</span>
        </div>
        <div className={styles.muted} data-testid="topic-complexity">
          {t("representation.complexityRating")} ★ {topic.complexityScore}/5 · {t("representation.adaptiveChapters", { count: chapters })}
        </div>
        <h2 className={styles.heading}>{topic.title}</h2>
        <TierMarkdown content={topic.description} sourcePath={props.sourcePath} onNavigate={onNavigate} />
        {topic.entrySymbol && (
          <div className={styles.chips}>{t("representation.entrySymbol")}: <code className={styles.symbol}>{topic.entrySymbol}</code></div>
        )}
        {topic.sourceFiles.length > 0 && (
          <div className={styles.chips}>
            {t("representation.supportingFiles")}:
            {topic.sourceFiles.map((file) => (
              <button key={file} type="button" className={styles.chip} title={file} onClick={() => onNavigate(file, 1)} data-testid="topic-file">{baseName(file)}</button>
            ))}
          </div>
        )}
        {props.onGenerateTopicBook && !props.isStandaloneWindow && (
          <section className={styles.banner}>
            <strong>{t("representation.masterTopic")}{t("representation.topicQuoted", { title: topicShortTitle(topic.title) })}</strong>
            <p className={styles.muted}>{t("representation.masterTopicDesc", { score: topic.complexityScore, count: chapters })}</p>
            <button type="button" className={styles.primary} data-testid="generate-topic-book"
              onClick={() => props.onGenerateTopicBook?.(topic.title, topic.sourceFiles, chapters)}>
              {t("representation.generateTopicBookBtn")} ({t("representation.adaptiveChapters", { count: chapters })})
            </button>
          </section>
        )}
        <footer className={styles.pager}>
          <button type="button" disabled={index === 0} onClick={() => setIndex(index - 1)}>← {t("representation.prevTopic")}</button>
          <span>{index + 1} / {topics.length}</span>
          <button type="button" disabled={index >= topics.length - 1} onClick={() => setIndex(index + 1)}>{t("representation.nextTopic")} →</button>
        </footer>
      </article>
    </div>
  );
}
