import { useTranslation } from "react-i18next";
import { isMapLanguageMismatched } from "../../lib/projectMap";
import type { ProjectMapWindowParams } from "../../lib/windows";
import { ThemeSwitch } from "../../styles/theme";
import { ProjectMapView } from "./ProjectMapView";
import { useProjectMapWindow } from "./useProjectMapWindow";
import styles from "./ProjectMap.module.css";

/** The project-map window: the stored map of one source tree, with generate, translate and jumps. */
export function ProjectMapWindow({ params }: { params: ProjectMapWindowParams }) {
  const { t } = useTranslation();
  const state = useProjectMapWindow(params);
  const { map, scan, generating, translating } = state;

  if (state.loading) {
    return (
      <div className={`project-map-window-shell page ${styles.shell}`} data-testid="project-map-loading">
        {t("projectMap.loadingMap", "加载项目地图...")}
      </div>
    );
  }

  const mismatched = map ? isMapLanguageMismatched(map, state.interfaceLanguage) : false;
  const busy = generating || translating;
  const title = params.projectName || scan?.projectName || t("projectMap.title", "项目地图");
  const sourceLabel = map?.mapSource
    ? map.mapSource === "ai"
      ? t("projectMap.aiDeepExplain", "AI 深度解读")
      : t("projectMap.heuristicScan", "扫描启发式")
    : null;
  const generateLabel = generating
    ? t("projectMap.generatingAi", "AI 生成中…")
    : map
      ? t("projectMap.regenerateAi", "AI 重新生成")
      : t("projectMap.generateAi", "AI 生成项目地图");

  return (
    <div className={`project-map-window-shell ${styles.shell}`} data-testid="project-map-window">
      <header className={`reader-window-header ${styles.header}`}>
        <div className={styles.headerText}>
          <div className={styles.eyebrow}>{t("projectMap.standaloneEyebrow", "独立项目地图")}</div>
          <h1 className={styles.title}>{title}</h1>
          {sourceLabel && (
            <div className={`project-map-source-label ${styles.sourceLine}`} data-testid="project-map-source">
              {t("projectMap.sourceLabel", { defaultValue: "来源：{{label}}", label: sourceLabel })}
              {mismatched && (
                <span className={`tag tag-pill tag-warning ${styles.warningTag}`} data-testid="project-map-mismatch">
                  {t("projectMap.languageMismatchTag", "地图语言不一致")}
                </span>
              )}
            </div>
          )}
        </div>
        <div className={styles.headerActions}>
          {map && mismatched && (
            <button
              type="button"
              className="secondary-button compact"
              title={t("projectMap.translateTooltip", "将项目地图翻译至当前语言")}
              disabled={busy}
              onClick={() => void state.translate()}
            >
              {translating ? t("projectMap.translatingMap", "正在翻译地图…") : t("projectMap.translateMap", "🌐 翻译地图")}
            </button>
          )}
          <button
            type="button"
            className="primary-button compact"
            data-testid="project-map-generate"
            disabled={busy || !scan}
            onClick={() => void state.generate()}
          >
            {generateLabel}
          </button>
          {params.bookPath && (
            <button type="button" className="secondary-button compact" data-testid="project-map-read-book" onClick={() => void state.readBook()}>
              {t("projectMap.readBook", "📖 阅读书籍")}
            </button>
          )}
          <button type="button" className="secondary-button compact" onClick={() => void state.openCode()}>
            {t("projectMap.codeWorkspace", "💻 源码工作台")}
          </button>
          <ThemeSwitch />
        </div>
      </header>

      <main className={`project-map-window-main ${styles.main}`}>
        {state.error && (
          <div className="error-banner" role="alert" data-testid="project-map-error">
            {state.error}
          </div>
        )}
        {map ? (
          <article className={`reader-content panel project-map-reader ${styles.article}`}>
            <div className={styles.eyebrow}>{t("projectMap.cognitiveMapEyebrow", "认知地图")}</div>
            <h2 className={styles.articleTitle}>{t("projectMap.cognitiveMapTitle", "点击模块，看它在架构中的位置与依赖")}</h2>
            <ProjectMapView
              map={map}
              scan={scan ?? null}
              loading={generating}
              canJumpToBook={Boolean(params.bookPath)}
              onSelectChapter={(id) => void state.selectChapter(id)}
              onOpenFunction={(target) => void state.openCode(target)}
              onOpenFile={(path) => void state.openCode({ filePath: path, startLine: 1, endLine: 1 })}
            />
          </article>
        ) : (
          <section className={`panel project-map-empty ${styles.empty}`} data-testid="project-map-empty">
            <div className={styles.eyebrow}>{t("projectMap.eyebrow", "项目地图")}</div>
            <h2 className={styles.articleTitle}>{t("projectMap.notGeneratedTitle", "尚未生成项目地图")}</h2>
            <p className={styles.emptyText}>
              {t(
                "projectMap.notGeneratedDesc",
                "项目地图由 AI 从源码中提取架构分层、模块职责、数据流与学习路径，帮助你在阅读书籍或浏览源码前先读懂整个项目。",
              )}
            </p>
            <button type="button" className="primary-button" disabled={generating || !scan} onClick={() => void state.generate()}>
              {generating ? t("projectMap.generatingAi", "AI 生成中…") : t("projectMap.generateAi", "AI 生成项目地图")}
            </button>
          </section>
        )}
      </main>
    </div>
  );
}
