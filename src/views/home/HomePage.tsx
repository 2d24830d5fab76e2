import { useTranslation } from "react-i18next";
import { useSourceStaysLocal } from "../../components/useSourceStaysLocal";
import type { RecentProject } from "../../types";
import { HomeDemo } from "./HomeDemo";
import { Icon } from "../../styles/icons";
import styles from "./HomePage.module.css";

interface HomePageProps {
  onOpenFolder: () => void;
  scanning: boolean;
  recentProjects: RecentProject[];
  onSelectRecent: (path: string) => void;
  onOpenSettings: () => void;
  onOpenClone?: () => void;
  onOpenSample?: () => void;
}

export function HomePage(props: HomePageProps) {
  const { t } = useTranslation();
  const local = useSourceStaysLocal();
  const openButton = (label: string) => (
    <button type="button" className="primary-button" disabled={props.scanning} onClick={props.onOpenFolder}>
      <Icon name="folder" size={16} /> {label}
    </button>
  );

  return (
    <div className={`home-page ${styles.page}`}>
      <section className={styles.hero}>
        <span className={`pill home-trust-pill ${styles.trustPill}`} data-privacy={local ? "local" : "remote"}>
          {local ? t("home.trustPill", "源码只在本机分析") : t("home.trustPillRemote", "源码片段会发送给你配置的模型服务商")}
        </span>
        <h1 className={styles.headline}>
          {t("home.heroTitlePrefix", "")}
          <span className={styles.gradient}>{t("home.heroTitleGradient", "")}</span>
        </h1>
        <p className={styles.subtitle}>
          {t("home.heroSubtitleLead", "")}
          <mark className={styles.mark}>{t("home.heroSubtitleTail", "")}</mark>
        </p>
        <div className={styles.heroButtons}>
          <button type="button" className={`primary-button ${styles.bigButton}`} disabled={props.scanning} onClick={props.onOpenFolder} data-testid="home-open-local">
            <Icon name="folder" size={18} /> {props.scanning ? t("home.btnScanning", "正在扫描…") : t("home.btnOpenLocal", "打开本地项目")}
          </button>
          {props.onOpenSample && (
            <button type="button" className={`secondary-button ${styles.bigButton}`} onClick={props.onOpenSample} data-testid="home-open-sample">
              <Icon name="book" size={18} /> {t("home.btnSampleBook", "先看示范样书")}
            </button>
          )}
          {props.onOpenClone && (
            <button type="button" className={`secondary-button ${styles.bigButton}`} disabled={props.scanning} onClick={props.onOpenClone} data-testid="home-open-clone">
              <Icon name="branch" size={18} /> {t("home.btnGitClone", "克隆 Git 仓库")}
            </button>
          )}
        </div>
        <ul className={styles.trustBar}>
          <li data-privacy={local ? "local" : "remote"}>
            <Icon name={local ? "check-circle" : "external"} size={15} />{" "}
            {local ? t("home.trustLocalOnly", "源码不离开本机") : t("home.trustRemoteExcerpts", "引用的源码片段会发送给模型服务商")}
          </li>
          <li>
            <Icon name="check" size={15} /> {t("home.trustVerifiableLines", "")}
          </li>
          <li>
            <Icon name="layers" size={15} /> {t("home.trustFourTiers", "")}
          </li>
        </ul>
        <p className="muted">{t("home.osVersionHint", "")}</p>
      </section>

      <HomeDemo onStripAction={props.onOpenFolder} stripDisabled={props.scanning} />

      {props.recentProjects.length > 0 && (
        <section className={styles.recents} aria-label={t("home.recentProjectsLabel", "最近打开")}>
          <span className={styles.sectionLabel}>{t("home.recentProjectsLabel", "最近打开")}</span>
          <div className={styles.recentChips}>
            {props.recentProjects.slice(0, 5).map((project) => (
              <button
                key={project.path}
                type="button"
                className={`recent-project-chip ${styles.recentChip}`}
                disabled={props.scanning}
                title={project.path}
                onClick={() => props.onSelectRecent(project.path)}
              >
                <strong>
                  <Icon name={project.kind === "git" ? "branch" : "folder"} size={14} /> {project.name}
                </strong>
                <span className="muted">{project.path}</span>
              </button>
            ))}
          </div>
        </section>
      )}

      <section className={styles.section}>
        <span className="pill">{t("home.scenarios.tag", "")}</span>
        <h2>{t("home.scenarios.headline", "")}</h2>
        <p className="muted">{t("home.scenarios.subheadline", "")}</p>
        <div className={styles.twoColumns}>
          {[1, 2].map((index) => (
            <article key={index} className={styles.card}>
              <div className={styles.cardTags}>
                <span className="badge">{t(`home.scenarios.s${index}Tag`, "")}</span>
                <span className="muted">{t(`home.scenarios.s${index}Kind`, "")}</span>
              </div>
              <h3>{t(`home.scenarios.s${index}Title`, "")}</h3>
              <p>{t(`home.scenarios.s${index}Lead`, "")}</p>
              <p>
                <strong>{t(`home.scenarios.s${index}PainLabel`, "")}</strong> {t(`home.scenarios.s${index}PainText`, "")}
              </p>
              <p>
                <strong>{t(`home.scenarios.s${index}SolutionLabel`, "")}</strong> {t(`home.scenarios.s${index}SolutionText`, "")}
              </p>
              {index === 2 && props.onOpenClone ? (
                <button type="button" className="secondary-button" disabled={props.scanning} onClick={props.onOpenClone}>
                  <Icon name="branch" size={16} /> {t("home.scenarios.s2Btn", "")}
                </button>
              ) : (
                openButton(t(`home.scenarios.s${index}Btn`, ""))
              )}
            </article>
          ))}
        </div>
      </section>

      <section className={styles.section}>
        <span className="pill">{t("home.representationsSection.tag", "")}</span>
        <h2>{t("home.representationsSection.headline", "")}</h2>
        <p className="muted">{t("home.representationsSection.subheadline", "")}</p>
        <div className={styles.fourColumns}>
          {[1, 2, 3, 4].map((index) => (
            <article key={index} className={styles.card}>
              <span className="badge">{t(`home.representationsSection.r${index}Badge`, "")}</span>
              <h3>{t(`home.representationsSection.r${index}Title`, "")}</h3>
              <p className="muted">{t(`home.representationsSection.r${index}Desc`, "")}</p>
            </article>
          ))}
        </div>
        <div className={styles.privacyStrip} data-privacy={local ? "local" : "remote"}>
          <div>
            <strong>{local ? t("home.representationsSection.privacyTitle", "") : t("home.representationsSection.privacyTitleRemote", "源码片段会发送给模型服务商")}</strong>
            <p className="muted">
              {local ? t("home.representationsSection.privacyDesc", "") : t("home.representationsSection.privacyDescRemote", "")}
            </p>
          </div>
          <div className={styles.stripButtons}>
            <button type="button" className="secondary-button compact" onClick={props.onOpenSettings}>
              {t("home.representationsSection.privacyBtn", "")}
            </button>
            {openButton(t("home.btnOpenLocal", "打开本地项目"))}
          </div>
        </div>
      </section>

      <section className={styles.section}>
        <span className="pill">{t("home.compare.tag", "")}</span>
        <h2>{t("home.compare.headline", "")}</h2>
        <p className="muted">{t("home.compare.subheadline", "")}</p>
        <table className={styles.compare}>
          <thead>
            <tr>
              <th>{t("home.compare.thDim", "")}</th>
              <th>{t("home.compare.thCursor", "")}</th>
              <th>
                <span className="lnf-th-inner">
                  Lanternfly <span className="lnf-badge badge">{t("home.compare.thLnfBadge", "")}</span>
                </span>
              </th>
            </tr>
          </thead>
          <tbody>
            {[1, 2, 3, 4].map((index) => (
              <tr key={index}>
                <td>{t(`home.compare.dim${index}`, "")}</td>
                <td className="muted">{t(`home.compare.dim${index}Cursor`, "")}</td>
                <td>{t(`home.compare.dim${index}Lnf`, "")}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>

      <section className={styles.section}>
        <span className="pill">{t("home.howto.tag", "")}</span>
        <h2>{t("home.howto.headline", "")}</h2>
        <p className="muted">{t("home.howto.subheadline", "")}</p>
        <ol className={styles.fourColumns}>
          {[1, 2, 3, 4].map((index) => (
            <li key={index} className={styles.card}>
              <span className={styles.stepNumber}>{index}</span>
              <h3>{t(`home.howto.step${index}Title`, "")}</h3>
              <p className="muted">{t(`home.howto.step${index}Desc`, "")}</p>
            </li>
          ))}
        </ol>
      </section>
    </div>
  );
}
