// The project map's learning path as a guided course: a step list with progress and a card per
// step. Completed steps and the current step are remembered per book.

import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { trackEvent } from "../../lib/reporting";
import type { ProjectMap, ProjectMapLearningStep } from "../../types";
import { loadProgress, markStepCompleted, progressFigures, startingIndex, storeCurrentIndex, toggleStepCompleted } from "./learningProgress";
import styles from "./learningPath.module.css";

interface LearningPathProps {
  bookId?: string;
  projectName?: string;
  projectMap?: ProjectMap | null;
  loading?: boolean;
  onNavigateToCode?: (target: { filePath: string; startLine: number; endLine: number }) => void;
  onNavigateToChapter?: (chapterId: string) => void;
  onOpenProjectMap?: () => void;
}

const EMPTY: ProjectMapLearningStep[] = [];

export function LearningPath(props: LearningPathProps) {
  const { bookId, projectMap, loading, onNavigateToCode, onNavigateToChapter, onOpenProjectMap } = props;
  const { t } = useTranslation();
  const steps = projectMap?.learningPath ?? EMPTY;
  // Read at once, so the first paint already shows the stored progress.
  const [current, setCurrent] = useState(() => startingIndex(loadProgress(bookId).currentStepIndex, steps.length));
  const [completed, setCompleted] = useState<string[]>(() => loadProgress(bookId).completedStepIds);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());

  // A new book or a path of another length takes over the stored progress.
  useEffect(() => {
    const stored = loadProgress(bookId);
    setCompleted(stored.completedStepIds);
    setCurrent(startingIndex(stored.currentStepIndex, steps.length));
  }, [bookId, steps.length]);

  const figures = useMemo(() => progressFigures(steps, completed), [completed, steps]);

  if (loading) {
    return (
      <div className={styles.state} data-testid="learning-path-loading">
        <div className={styles.stateIcon}>⏳</div>
        <p className={styles.stateTitle}>{t("learningPath.loading")}</p>
        <p>{t("learningPath.loadingDesc")}</p>
      </div>
    );
  }
  if (steps.length === 0) {
    return (
      <div className={styles.state} data-testid="learning-path-empty">
        <div className={styles.stateIcon}>🗺️</div>
        <p className={styles.stateTitle}>{t("learningPath.empty")}</p>
        <p>{t("learningPath.emptyDesc")}</p>
        {onOpenProjectMap && (
          <button type="button" className={styles.primary} onClick={onOpenProjectMap}>
            {t("learningPath.openMap")}
          </button>
        )}
      </div>
    );
  }

  const index = Math.min(current, steps.length - 1);
  const step = steps[index] as ProjectMapLearningStep;
  const isLast = index === steps.length - 1;
  const isDone = completed.includes(step.id);

  const select = (next: number) => {
    setCurrent(next);
    storeCurrentIndex(bookId, next);
    trackEvent("learning_step_select", { bookId, index: next, stepTitle: steps[next]?.title });
  };
  const toggle = () => {
    const next = toggleStepCompleted(bookId, step.id, completed);
    setCompleted(next);
    trackEvent("learning_step_toggle", { bookId, stepId: step.id, isCompleted: next.includes(step.id) });
  };
  const advance = () => {
    const next = markStepCompleted(bookId, step.id, completed);
    setCompleted(next);
    if (!isLast) select(index + 1);
  };
  const minutes = (value?: number) => (value ? t("learningPath.estimatedMin", { count: value }) : "5m");

  return (
    <div className={styles.path} data-testid="learning-path">
      <header className={styles.header}>
        <span className={styles.badge}>{t("learningPath.badge")}</span>
        <h2 className={styles.title}>
          {t("learningPath.pathTitle", { projectName: props.projectName })}
        </h2>
        <div className={styles.progressRow}>
          <span data-testid="learning-path-progress">{t("learningPath.progress", { completed: figures.completed, total: figures.total })}</span>
          <span data-testid="learning-path-percent">{figures.percent}%</span>
        </div>
        <div className={styles.bar}>
          <div className={styles.barFill} style={{ width: `${figures.percent}%` }} />
        </div>
      </header>
      <div className={styles.body}>
        <nav className={styles.list} aria-label={t("learningPath.stepsList")}>
          <div className={styles.listTitle}>
            {t("learningPath.stepsList")} ({steps.length})
          </div>
          {steps.map((entry, position) => (
            <button
              key={entry.id}
              type="button"
              className={position === index ? styles.stepActive : styles.step}
              onClick={() => select(position)}
              data-testid="learning-step"
              aria-current={position === index ? "step" : undefined}
            >
              <span>{completed.includes(entry.id) ? "✅" : position === index ? "▶" : "⬜"}</span>
              <span className={styles.stepText}>
                {t("learningPath.stepNum", { index: position + 1 })}: {entry.title}
                <small className={styles.muted}>⏱️ {minutes(entry.estimatedMinutes)}</small>
              </span>
            </button>
          ))}
        </nav>
        <article className={styles.card} data-testid="learning-step-card">
          <div className={styles.cardBadges}>
            <span className={styles.badge}>{t("learningPath.bracketed", { text: t("learningPath.stepTag", { index: index + 1 }) })}</span>
            <span className={styles.badge}>{step.kind || t("learningPath.coreImpl")}</span>
            {step.estimatedMinutes ? <span className={styles.badge}>{minutes(step.estimatedMinutes)}</span> : null}
          </div>
          <h3 className={styles.cardTitle}>{step.title}</h3>

          <section className={styles.section}>
            <h4>🎯 {t("learningPath.learningGoal")}</h4>
            {step.goals && step.goals.length > 0 ? (
              <ul>
                {step.goals.map((goal) => (
                  <li key={goal}>{goal}</li>
                ))}
              </ul>
            ) : (
              <>
                {step.afterReading && (
                  <p>
                    • {t("learningPath.afterReading")}{step.afterReading}
                  </p>
                )}
                {step.whyFirst && (
                  <p>
                    • {t("learningPath.whyFirst")}{step.whyFirst}
                  </p>
                )}
              </>
            )}
          </section>

          {(step.codeSnippet || step.filePath) && (
            <section className={styles.section}>
              <h4>📖 {t("learningPath.coreSnippet")}</h4>
              {step.filePath && onNavigateToCode && (
                <button
                  type="button"
                  className={styles.secondary}
                  onClick={() => onNavigateToCode({ filePath: step.filePath as string, startLine: step.startLine ?? 1, endLine: step.endLine ?? step.startLine ?? 1 })}
                >
                  💻 {t("learningPath.viewInCodeWorkspace")}
                </button>
              )}
              {step.filePath && (
                <p className={styles.muted}>
                  {t("learningPath.sourceFile")}: {step.filePath} L{step.startLine ?? 1}
                  {step.endLine ? `-L${step.endLine}` : ""}
                </p>
              )}
              {step.codeSnippet ? <pre className={styles.code}>{step.codeSnippet}</pre> : <p className={styles.muted}>{t("learningPath.jumpCodeHint")}</p>}
            </section>
          )}

          <section className={styles.section}>
            <h4>👨‍🏫 {t("learningPath.deepAnalysis")}</h4>
            {step.explanations && step.explanations.length > 0 ? (
              step.explanations.map((text, position) => (
                <p key={position}>
                  <span className={styles.badge}>{t("learningPath.bracketed", { text: t("learningPath.stepTag", { index: position + 1 }) })}</span> {text}
                </p>
              ))
            ) : (
              <>
                {step.whyFirst && (
                  <p>
                    <strong>{t("learningPath.bracketed", { text: t("learningPath.designMotivation") })}</strong> {step.whyFirst}
                  </p>
                )}
                {step.afterReading && (
                  <p>
                    <strong>{t("learningPath.bracketed", { text: t("learningPath.keyConclusion") })}</strong> {step.afterReading}
                  </p>
                )}
                {step.reason && (
                  <p>
                    <strong>{t("learningPath.bracketed", { text: t("learningPath.techHighlights") })}</strong> {step.reason}
                  </p>
                )}
              </>
            )}
          </section>

          {step.keyConcepts && step.keyConcepts.length > 0 && (
            <section className={styles.section}>
              <h4>🧠 {t("learningPath.keyConcepts")}</h4>
              <div className={styles.chips}>
                {step.keyConcepts.map((concept) => (
                  <span key={concept} className={styles.chip}>
                    {concept}
                  </span>
                ))}
              </div>
            </section>
          )}

          {step.quiz && step.quiz.length > 0 && (
            <section className={styles.section}>
              <h4>✅ {t("learningPath.selfQuiz")}</h4>
              {step.quiz.map((quiz, position) => {
                const key = `${step.id}-q-${position}`;
                const shown = revealed.has(key);
                return (
                  <div key={key} className={styles.quiz}>
                    <p>
                      <strong>Q{position + 1}</strong> {quiz.question}
                    </p>
                    <button
                      type="button"
                      className={styles.secondary}
                      onClick={() =>
                        setRevealed((set) => {
                          const next = new Set(set);
                          if (next.has(key)) next.delete(key);
                          else next.add(key);
                          return next;
                        })
                      }
                    >
                      {shown ? t("learningPath.hideAnswer") : t("learningPath.showAnswer")}
                    </button>
                    {shown && (
                      <p className={styles.answer}>
                        💡 {t("learningPath.referenceAnalysis")}: {quiz.answer}
                      </p>
                    )}
                  </div>
                );
              })}
            </section>
          )}

          {step.nextPreview && (
            <p className={styles.preview}>
              🔜 {t("learningPath.nextPreview")}: {step.nextPreview}
            </p>
          )}

          <footer className={styles.footer}>
            <button type="button" className={isDone ? styles.done : styles.secondary} onClick={toggle} data-testid="learning-step-toggle">
              {isDone ? `✅ ${t("learningPath.completedThisStep")}` : `⬜ ${t("learningPath.markCompleted")}`}
            </button>
            {step.chapterId && onNavigateToChapter && (
              <button type="button" className={styles.secondary} onClick={() => onNavigateToChapter(step.chapterId as string)}>
                📖 {t("learningPath.viewInBook")}
              </button>
            )}
            <button type="button" className={styles.primary} onClick={advance} data-testid="learning-step-next">
              {isLast ? t("learningPath.congratsAllDone") : `${t("learningPath.nextStepBtn")} →`}
            </button>
          </footer>
        </article>
      </div>
    </div>
  );
}
