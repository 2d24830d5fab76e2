import * as Tabs from "@radix-ui/react-tabs";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { InlineText, MermaidDiagram } from "../../components";
import {
  folderLayer,
  groupModulesIntoBands,
  listedKeyFunctions,
  moduleRelations,
  normalizeMapForDisplay,
  withRebuiltDiagrams,
} from "../../lib/projectMap";
import type { ProjectMap, ProjectScanResult } from "../../types";
import { ProjectMapCanvas } from "./ProjectMapCanvas";
import { ProjectMapInspector } from "./ProjectMapInspector";
import styles from "./ProjectMap.module.css";

interface OpenFunctionRequest {
  filePath: string;
  startLine: number;
  endLine: number;
}

interface ProjectMapViewProps {
  map: ProjectMap;
  scan: ProjectScanResult | null;
  loading: boolean;
  canJumpToBook: boolean;
  onSelectChapter?: (id: string) => void;
  onOpenFunction?: (target: OpenFunctionRequest) => void;
  onOpenFile?: (path: string) => void;
}

type TabId = "path" | "dependencies" | "dataflow" | "symbols";

/** The map as an explorable picture: headline, bands of modules, the inspector and the four tabs. */
export function ProjectMapView(props: ProjectMapViewProps) {
  const { t, i18n } = useTranslation();
  const { scan, canJumpToBook, onSelectChapter, onOpenFunction, onOpenFile } = props;
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [tab, setTab] = useState<TabId>("path");
  const [openStep, setOpenStep] = useState<string | null>(null);

  const map = useMemo(
    () =>
      normalizeMapForDisplay(withRebuiltDiagrams(props.map), {
        whyFirst: (index, title) =>
          t("projectMap.stepWhyFirstDefault", { defaultValue: "第 {{index}} 步：建立理解{{title}}的基础", index, title }),
        afterReading: (title) =>
          t("projectMap.stepAfterReadingDefault", { defaultValue: "理解 {{title}} 在整体架构中的位置与职责", title }),
      }),
    [props.map, t],
  );
  // Layers the back end named after top folders speak the map's language like the rest of it.
  const layerLanguage = props.map.language || i18n.language;
  const layers = useMemo(
    () =>
      map.layers.map((layer) => {
        const folder = folderLayer(layer);
        if (!folder) return layer;
        const lng = layerLanguage;
        return {
          ...layer,
          name: i18n.t(folder.nameKey, { lng, folder: folder.folder }),
          description: i18n.t("projectMap.folderLayer.description", { lng, count: folder.moduleCount, folder: folder.folder }),
        };
      }),
    [i18n, layerLanguage, map],
  );
  const bands = useMemo(
    () =>
      groupModulesIntoBands(layers, map.modules, {
        name: t("projectMap.otherModules", "其他模块"),
        description: t("projectMap.unlayeredDesc", "未归入分层"),
      }),
    [layers, map, t],
  );
  const functions = useMemo(() => listedKeyFunctions(map.keyFunctions), [map]);
  const relations = useMemo(
    () => (selectedId ? moduleRelations(map.modules, selectedId) : { upstream: new Set<string>(), downstream: new Set<string>() }),
    [map, selectedId],
  );
  const activeTab = tab === "symbols" && functions.length === 0 ? "path" : tab;

  if (props.loading) {
    return (
      <div className={`project-map-panel project-map-panel-reader ${styles.panel}`}>
        <p className={styles.hint}>{t("projectMap.buildingMap", "正在构建项目地图…")}</p>
      </div>
    );
  }

  const hasHeadline = Boolean(map.overview.oneLiner?.trim() || map.overview.problemSolved?.trim());
  const chips = [
    ...map.overview.techStack.slice(0, 4),
    t("projectMap.modulesCount", { defaultValue: "{{count}} 个模块", count: map.modules.length }),
    t("projectMap.layersCount", { defaultValue: "{{count}} 层", count: map.layers.length }),
    ...(scan ? [t("projectMap.linesCount", { defaultValue: "{{lines}} 行", lines: scan.totalLines.toLocaleString(i18n.language), count: scan.totalLines })] : []),
  ];

  return (
    <div className={`project-map-panel project-map-panel-reader ${styles.panel}`} data-testid="project-map-view">
      {/* The headline box only when the map has a headline; the facts alone need no box. */}
      <section className={hasHeadline ? `pm-hero ${styles.hero}` : styles.factsOnly} data-testid="pm-hero">
        {map.overview.oneLiner?.trim() && (
          <p className={styles.oneLiner}>
            <InlineText text={map.overview.oneLiner} kind="prose" />
          </p>
        )}
        {map.overview.problemSolved?.trim() && (
          <p className={styles.problem}>
            <InlineText text={map.overview.problemSolved} kind="prose" />
          </p>
        )}
        <div className={styles.chips}>
          {chips.map((chip, index) => (
            <span key={`${chip}-${index}`} className={`pm-chip ${styles.chip}`}>
              {chip}
            </span>
          ))}
        </div>
      </section>

      <section className={`pm-explorer ${styles.explorer}`}>
        <ProjectMapCanvas
          bands={bands}
          selectedId={selectedId}
          upstream={relations.upstream}
          downstream={relations.downstream}
          onSelect={setSelectedId}
        />
        <ProjectMapInspector
          map={map}
          scan={scan}
          selectedId={selectedId}
          upstream={relations.upstream}
          downstream={relations.downstream}
          canJumpToBook={canJumpToBook}
          onSelect={setSelectedId}
          onSelectChapter={onSelectChapter}
          onOpenFile={onOpenFile}
        />
      </section>

      <Tabs.Root className={`pm-tabs ${styles.tabs}`} value={activeTab} onValueChange={(value) => setTab(value as TabId)}>
        <Tabs.List className={styles.tabList} aria-label={t("projectMap.title", "项目地图")}>
          <Tabs.Trigger value="path" data-tab="path" className={styles.tab}>
            {t("projectMap.tabsPath", "理解顺序")}
          </Tabs.Trigger>
          <Tabs.Trigger value="dependencies" data-tab="dependencies" className={styles.tab}>
            {t("projectMap.tabsDependencies", "依赖图")}
          </Tabs.Trigger>
          <Tabs.Trigger value="dataflow" data-tab="dataflow" className={styles.tab}>
            {t("projectMap.tabsDataFlow", "数据流")}
          </Tabs.Trigger>
          {functions.length > 0 && (
            <Tabs.Trigger value="symbols" data-tab="symbols" className={styles.tab}>
              {t("projectMap.tabsSymbols", "关键符号")}
            </Tabs.Trigger>
          )}
        </Tabs.List>

        <Tabs.Content value="path" className={styles.tabPanel}>
          <ol className={styles.steps}>
            {map.learningPath.map((step, index) => {
              const open = openStep === step.id;
              return (
                <li key={`${step.id}-${index}`} className={`${styles.step} ${open ? `is-open ${styles.stepOpen}` : ""}`} data-step-id={step.id}>
                  <button
                    type="button"
                    className={styles.stepHeader}
                    aria-expanded={open}
                    onClick={() => setOpenStep(open ? null : step.id)}
                  >
                    <span className={styles.stepNumber}>{index + 1}</span>
                    <InlineText text={step.title} kind="title" className={styles.stepTitle} />
                    <span aria-hidden="true">{open ? "▾" : "▸"}</span>
                  </button>
                  {open && (
                    <div className={styles.stepBody}>
                      <h4 className={styles.sectionLabel}>{t("projectMap.whyReadFirst", "为什么先读")}</h4>
                      <p>
                        <InlineText text={step.whyFirst ?? ""} kind="prose" />
                      </p>
                      <h4 className={styles.sectionLabel}>{t("projectMap.whatYouLearn", "读完能理解")}</h4>
                      <p>
                        <InlineText text={step.afterReading ?? ""} kind="prose" />
                      </p>
                      {step.skipIf && <p className={styles.hint}>{t("projectMap.canSkip", { defaultValue: "可跳过：{{reason}}", reason: step.skipIf })}</p>}
                      <div className={styles.stepActions}>
                        {canJumpToBook && onSelectChapter && (
                          <button type="button" className="secondary-button compact" onClick={() => onSelectChapter(step.chapterId || step.id)}>
                            {t("projectMap.viewBookChapter", "在书中查看相关章节")}
                          </button>
                        )}
                        {step.filePath && (
                          <button
                            type="button"
                            className="secondary-button compact"
                            onClick={() => onOpenFunction?.({ filePath: step.filePath!, startLine: step.startLine ?? 1, endLine: step.endLine ?? 1 })}
                          >
                            {t("projectMap.viewSource", "💻 查看源码")}
                          </button>
                        )}
                      </div>
                    </div>
                  )}
                </li>
              );
            })}
          </ol>
          <p className={styles.hint}>{t("projectMap.dependencyOrderNote", "按依赖顺序排列，与书籍章节目录可能不同。")}</p>
        </Tabs.Content>
        <Tabs.Content value="dependencies" className={styles.tabPanel}>
          {activeTab === "dependencies" && <MermaidDiagram chart={map.diagrams.moduleDependencies} variant="project-map" size="compact" />}
        </Tabs.Content>
        <Tabs.Content value="dataflow" className={styles.tabPanel}>
          {activeTab === "dataflow" && <MermaidDiagram chart={map.diagrams.dataFlow} variant="project-map" size="compact" />}
        </Tabs.Content>
        {functions.length > 0 && (
          <Tabs.Content value="symbols" className={styles.tabPanel}>
            <ul className={styles.symbols}>
              {functions.map((entry, index) => (
                <li key={`${entry.filePath}:${entry.startLine}:${entry.name}:${index}`}>
                  <button
                    type="button"
                    className={styles.linkButton}
                    onClick={() => onOpenFunction?.({ filePath: entry.filePath, startLine: entry.startLine, endLine: entry.endLine })}
                  >
                    {entry.name}
                  </button>
                  <span className={styles.symbolPath}>
                    {entry.filePath}:{entry.startLine}
                  </span>
                  {entry.significance && <span className={styles.symbolNote}>{entry.significance}</span>}
                </li>
              ))}
            </ul>
          </Tabs.Content>
        )}
      </Tabs.Root>
    </div>
  );
}
