import { useTranslation } from "react-i18next";
import { InlineText } from "../../components";
import type { ProjectMap, ProjectScanResult } from "../../types";
import styles from "./ProjectMap.module.css";

interface ProjectMapInspectorProps {
  map: ProjectMap;
  scan: ProjectScanResult | null;
  selectedId: string | null;
  upstream: Set<string>;
  downstream: Set<string>;
  canJumpToBook: boolean;
  onSelect: (id: string | null) => void;
  onSelectChapter?: (id: string) => void;
  onOpenFile?: (path: string) => void;
}

function FileLinks({ files, onOpenFile }: { files: string[]; onOpenFile?: (path: string) => void }) {
  return (
    <ul className={styles.fileList}>
      {files.map((file) => (
        <li key={file}>
          <button type="button" className={styles.linkButton} onClick={() => onOpenFile?.(file)} title={file}>
            {file}
          </button>
        </li>
      ))}
    </ul>
  );
}

/** Facts about the project without a selection; a module's purpose, files and relations with one. */
export function ProjectMapInspector(props: ProjectMapInspectorProps) {
  const { t, i18n } = useTranslation();
  const { map, scan, selectedId, onSelect, onOpenFile } = props;
  const selected = selectedId ? map.modules.find((module) => module.id === selectedId) : undefined;

  if (!selected) {
    const entries = scan?.entryFiles.slice(0, 4) ?? [];
    const techStack = map.overview.techStack.join(" · ");
    return (
      <aside className={`pm-inspector pm-inspector-empty ${styles.inspector}`} data-testid="pm-inspector">
        <h3 className={styles.inspectorTitle}>{t("projectMap.projectFacts", "项目事实")}</h3>
        <dl className={styles.facts}>
          {scan && (
            <>
              <dt>{t("projectMap.scale", "规模")}</dt>
              <dd>
                {t("projectMap.scaleValue", {
                  defaultValue: "{{files}} · {{lines}}",
                  // Each number takes its own plural form, so the two halves come from two texts.
                  files: t("projectMap.scaleFiles", { defaultValue: "{{files}} 文件", files: scan.fileCount.toLocaleString(i18n.language), count: scan.fileCount }),
                  lines: t("projectMap.linesCount", { defaultValue: "{{lines}} 行", lines: scan.totalLines.toLocaleString(i18n.language), count: scan.totalLines }),
                })}
              </dd>
              <dt>{t("projectMap.entryFile", "入口文件")}</dt>
              <dd>{entries.length > 0 ? <FileLinks files={entries} onOpenFile={onOpenFile} /> : "—"}</dd>
            </>
          )}
          <dt>{t("projectMap.techStack", "技术栈")}</dt>
          <dd>{techStack || "—"}</dd>
          <dt>{t("projectMap.moduleCount", "模块数")}</dt>
          <dd>{map.modules.length}</dd>
        </dl>
        <p className={styles.hint}>{t("projectMap.selectHint", "选中左侧模块后，这里显示它的职责与依赖。")}</p>
      </aside>
    );
  }

  const layer = map.layers.find((candidate) => candidate.moduleIds.includes(selected.id));
  const chip = (id: string) => {
    const module = map.modules.find((candidate) => candidate.id === id);
    return (
      <button type="button" key={id} className={`pm-chip ${styles.chip}`} onClick={() => onSelect(id)} disabled={!module}>
        {module ? <InlineText text={module.title} kind="title" /> : id}
      </button>
    );
  };
  const upstream = selected.dependsOn;
  const downstream = map.modules.filter((module) => props.downstream.has(module.id)).map((module) => module.id);

  return (
    <aside className={`pm-inspector ${styles.inspector}`} data-testid="pm-inspector" data-module-id={selected.id}>
      <div className={styles.inspectorHeader}>
        <div>
          {layer && <div className={styles.eyebrow}>{layer.name}</div>}
          <h3 className={styles.inspectorTitle}>
            <InlineText text={selected.title} kind="title" />
          </h3>
        </div>
        <button type="button" className={styles.closeButton} aria-label={t("common.close", "关闭")} onClick={() => onSelect(null)}>
          ✕
        </button>
      </div>
      {selected.keyTakeaway && (
        <p className={styles.takeaway}>
          <InlineText text={selected.keyTakeaway} kind="prose" />
        </p>
      )}
      <h4 className={styles.sectionLabel}>{t("projectMap.whyExists", "为什么存在")}</h4>
      <p>
        <InlineText text={selected.whyExists || selected.coreFocus || ""} kind="prose" />
      </p>
      {selected.keyFiles.length > 0 && (
        <>
          <h4 className={styles.sectionLabel}>{t("projectMap.keyFiles", "关键文件")}</h4>
          <FileLinks files={selected.keyFiles} onOpenFile={onOpenFile} />
        </>
      )}
      {(upstream.length > 0 || downstream.length > 0) && (
        <>
          <h4 className={styles.sectionLabel}>{t("projectMap.relations", "依赖关系")}</h4>
          {upstream.length > 0 && (
            <div className={styles.relationRow}>
              <span className={styles.relationLabel}>{t("projectMap.dependencies", "依赖")}</span>
              {upstream.map(chip)}
            </div>
          )}
          {downstream.length > 0 && (
            <div className={styles.relationRow}>
              <span className={styles.relationLabel}>{t("projectMap.dependedBy", "被依赖")}</span>
              {downstream.map(chip)}
            </div>
          )}
        </>
      )}
      {props.canJumpToBook && props.onSelectChapter && (
        <button type="button" className="secondary-button compact" onClick={() => props.onSelectChapter?.(selected.id)}>
          {t("projectMap.viewBookChapter", "在书中查看相关章节")}
        </button>
      )}
    </aside>
  );
}
