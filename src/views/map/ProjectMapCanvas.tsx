import { Fragment } from "react";
import { InlineText } from "../../components";
import { useTranslation } from "react-i18next";
import type { MapBand } from "../../lib/projectMap";
import type { ProjectMapModule } from "../../types";
import styles from "./ProjectMap.module.css";

interface ProjectMapCanvasProps {
  bands: MapBand[];
  selectedId: string | null;
  upstream: Set<string>;
  downstream: Set<string>;
  onSelect: (id: string | null) => void;
}

function stateClass(module: ProjectMapModule, props: ProjectMapCanvasProps): string {
  if (!props.selectedId) return "";
  if (module.id === props.selectedId) return "is-selected";
  if (props.upstream.has(module.id)) return "is-upstream";
  if (props.downstream.has(module.id)) return "is-downstream";
  return "is-dim";
}

/** Architecture bands of module cards; a selected card lights up what it builds on and what builds on it. */
export function ProjectMapCanvas(props: ProjectMapCanvasProps) {
  const { t } = useTranslation();
  const { bands, selectedId, onSelect } = props;
  return (
    <div className={`pm-canvas ${styles.canvas}`} data-testid="pm-canvas">
      {bands.map((band, index) => (
        <Fragment key={band.id}>
          {index > 0 && (
            <div className={styles.bandArrow} aria-hidden="true">
              ↓
            </div>
          )}
          <section className={`pm-band ${styles.band}`} data-band-id={band.id}>
            <header className={styles.bandHeader}>
              <span className={styles.bandName}>{band.name}</span>
              <span className={styles.bandDescription}>{band.description}</span>
            </header>
            <div className={styles.bandCards}>
              {band.modules.map((module) => {
                const state = stateClass(module, props);
                const files = module.keyFiles.length;
                return (
                  <button
                    type="button"
                    key={module.id}
                    className={`pm-node ${styles.node} ${state ? `${state} ${styles[state] ?? ""}` : ""}`}
                    data-module-id={module.id}
                    aria-pressed={module.id === selectedId}
                    onClick={() => onSelect(module.id === selectedId ? null : module.id)}
                  >
                    <InlineText text={module.title} kind="title" className={styles.nodeTitle} />
                    <InlineText text={module.keyTakeaway || module.coreFocus || ""} kind="prose" className={styles.nodeTakeaway} />
                    <span className={styles.nodeMeta}>
                      {files > 0 ? t("projectMap.filesCount", { defaultValue: "{{count}} 个文件", count: files }) : "—"}
                      {module.dependsOn.length > 0 &&
                        ` · ${t("projectMap.dependsOnCount", { defaultValue: "依赖 {{count}}", count: module.dependsOn.length })}`}
                    </span>
                  </button>
                );
              })}
            </div>
          </section>
        </Fragment>
      ))}
      {selectedId ? (
        <div className={styles.legend} data-testid="pm-legend">
          <span>
            <i className={`${styles.dot} ${styles.dotUpstream}`} />
            {t("projectMap.legendUpstream", "被它依赖")}
          </span>
          <span>
            <i className={`${styles.dot} ${styles.dotCurrent}`} />
            {t("projectMap.legendCurrent", "当前")}
          </span>
          <span>
            <i className={`${styles.dot} ${styles.dotDownstream}`} />
            {t("projectMap.legendDownstream", "依赖它")}
          </span>
        </div>
      ) : (
        <p className={styles.hint}>{t("projectMap.canvasHint", "点击任一模块查看职责、关键文件与依赖关系")}</p>
      )}
    </div>
  );
}
