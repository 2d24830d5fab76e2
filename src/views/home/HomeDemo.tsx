import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import styles from "./HomePage.module.css";

type DemoTab = "brief" | "paragraphs" | "topics" | "book";
const TABS: { id: DemoTab; key: string; fallback: string }[] = [
  { id: "brief", key: "home.mockup.briefPill", fallback: "项目简介" },
  { id: "paragraphs", key: "home.mockup.paragraphsPill", fallback: "3~5 段透视" },
  { id: "topics", key: "home.mockup.topicsPill", fallback: "核心主题" },
  { id: "book", key: "home.mockup.bookPill", fallback: "完整专著" },
];

// A fixed excerpt for the demonstration; lines 16–33 of a small reactivity module.
const FIRST_LINE = 16;
const SOURCE = [
  "export function track(target: object, key: unknown) {",
  "  if (!activeEffect) return",
  "  let depsMap = targetMap.get(target)",
  "  if (!depsMap) {",
  "    targetMap.set(target, (depsMap = new Map()))",
  "  }",
  "  let dep = depsMap.get(key)",
  "  if (!dep) {",
  "    depsMap.set(key, (dep = new Set()))",
  "  }",
  "  dep.add(activeEffect)",
  "  activeEffect.deps.push(dep)",
  "}",
  "",
  "export function trigger(target: object, key: unknown) {",
  "  const dep = targetMap.get(target)?.get(key)",
  "  dep?.forEach((effect) => effect.run())",
  "}",
];
const HIGHLIGHTED = new Set([18, 19, 20, 21, 22, 23, 24, 25, 26]);

/** A static picture of the project page: four representation tabs beside a source excerpt. */
export function HomeDemo({ onStripAction, stripDisabled = false }: { onStripAction?: () => void; stripDisabled?: boolean }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<DemoTab>("brief");
  const [highlight, setHighlight] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const replayHighlight = () => {
    setHighlight(false);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setHighlight(true), 50);
  };

  return (
    <section className={`home-demo ${styles.demo}`} aria-label={t("home.mockupCaptionTag", "实际效果")}>
      <p className={styles.caption}>
        <span className="pill">{t("home.mockupCaptionTag", "实际效果")}</span> {t("home.mockupCaptionText", "")}
      </p>
      <div className={styles.frame}>
        <div className={styles.chrome}>
          <span className={styles.dots} aria-hidden="true">● ● ●</span>
          <span>{t("home.mockupChromeApp", "Lanternfly")}</span>
          <span className="muted">· {t("home.mockupChromeBook", "")}</span>
          <span className={`badge ${styles.verified}`}>{t("home.mockupChromeBadge", "已核对")}</span>
        </div>
        <div className={styles.demoBody}>
          <div className={styles.demoLeft}>
            <div role="tablist" className={styles.demoTabs}>
              {TABS.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  role="tab"
                  aria-selected={tab === entry.id}
                  className={`${styles.demoTab} ${tab === entry.id ? styles.demoTabActive : ""}`}
                  onClick={() => setTab(entry.id)}
                >
                  {t(entry.key, entry.fallback)}
                </button>
              ))}
            </div>
            <div role="tabpanel" className={styles.demoPanel} data-demo-tab={tab}>
              {tab === "brief" && (
                <>
                  <h4>{t("home.mockup.briefHeading", "")}</h4>
                  <p>
                    <strong>{t("home.mockup.briefFunctionLabel", "")}</strong> {t("home.mockup.briefFunctionText", "")}
                  </p>
                  <p>
                    <strong>{t("home.mockup.briefArchLabel", "")}</strong> {t("home.mockup.briefArchText", "")}
                  </p>
                  <div className={styles.chips}>
                    {[1, 2, 3].map((index) => (
                      <span key={index} className="pill">
                        {t(`home.mockup.briefChip${index}`, "")}
                      </span>
                    ))}
                  </div>
                </>
              )}
              {tab === "paragraphs" && (
                <ol className={styles.demoList}>
                  {[1, 2, 3, 4].map((index) => (
                    <li key={index}>
                      <strong>{t(`home.mockup.p${index}Title`, "")}</strong>
                      <span>{t(`home.mockup.p${index}Text`, "")}</span>
                    </li>
                  ))}
                </ol>
              )}
              {tab === "topics" && (
                <div className={styles.topicGrid}>
                  {[1, 2, 3, 4].map((index) => (
                    <div key={index} className={styles.topicCard}>
                      <span className="badge">{t(`home.mockup.topic${index}Tag`, "")}</span>
                      <strong>{t(`home.mockup.topic${index}Title`, "")}</strong>
                      <span className="muted">{t(`home.mockup.topic${index}Desc`, "")}</span>
                    </div>
                  ))}
                </div>
              )}
              {tab === "book" && (
                <>
                  <span className="pill">{t("home.mockup.bookChapter", "")}</span>
                  <h4>{t("home.mockup.bookHeading", "")}</h4>
                  <p>{t("home.mockup.bookLead", "")}</p>
                  <button type="button" className={`home-demo-fact ${styles.factBox}`} onClick={replayHighlight} title={t("home.jumpConnectorTip", "")}>
                    📎 {t("home.mockup.bookJumpTitle", "")} <span className={styles.factAction}>{t("home.mockup.bookJumpAction", "")} →</span>
                  </button>
                  <p>
                    <strong>{t("home.mockup.bookWhyLabel", "")}</strong> {t("home.mockup.bookWhyText", "")}
                  </p>
                </>
              )}
            </div>
          </div>
          <div className={styles.codePane}>
            <div className={styles.codeHeader}>
              <span>{t("home.sourceAnchor", "源码锚点")} · reactive.ts</span>
              <span className="muted">{t("home.mockupPositionedLines", "")}</span>
            </div>
            <pre className={styles.code} data-highlighted={highlight ? "true" : "false"}>
              {SOURCE.map((line, index) => {
                const number = FIRST_LINE + index;
                const marked = highlight && HIGHLIGHTED.has(number);
                return (
                  <div key={number} className={`${styles.codeLine} ${marked ? `home-demo-line-highlight ${styles.codeLineMarked}` : ""}`}>
                    <span className={styles.lineNo}>{number}</span>
                    <span>{line || " "}</span>
                  </div>
                );
              })}
            </pre>
            <div className={`muted ${styles.codeFooter}`}>🔒 {t("home.codePaneSecurity", "")}</div>
          </div>
        </div>
      </div>
      {onStripAction && (
        <div className={styles.strip}>
          <span>{t("home.mockupStripHint", "")}</span>
          <button type="button" className="secondary-button compact" onClick={onStripAction} disabled={stripDisabled} data-testid="home-demo-strip-open">
            {t("home.mockupStripBtn", "")}
          </button>
        </div>
      )}
    </section>
  );
}
