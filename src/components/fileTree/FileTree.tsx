import "./fileTree.css";
import * as Tabs from "@radix-ui/react-tabs";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ancestorFolders, buildFullTree, buildLazyTree, fileIcon, folderFileCounts, isLargeTree, sortedChildren, symbolBadge, type TreeNode } from "../../lib/fileTree";
import type { SourceSymbol } from "../../types";

interface FileTreeProps {
  files: string[];
  activeFile?: string | null;
  symbols?: SourceSymbol[];
  activeSymbolName?: string | null;
  onSelectFile: (path: string) => void;
  onSelectSymbol?: (symbol: SourceSymbol) => void;
  onExplainSymbol?: (symbol: SourceSymbol) => void;
  loading?: boolean;
}

const INDENT = 14;

function Rows({ node, depth, expanded, toggle, activeFile, onSelectFile }: { node: TreeNode; depth: number; expanded: ReadonlySet<string>; toggle: (path: string) => void; activeFile?: string | null; onSelectFile: (path: string) => void }) {
  const { t } = useTranslation();
  return (
    <>
      {sortedChildren(node).map((child) => {
        const padding = { paddingLeft: depth * INDENT + 4 };
        if (!child.isDir)
          return (
            <button key={child.path} type="button" className={`tree-row tree-file${child.path === activeFile ? " is-active" : ""}`} style={padding} title={child.path} onClick={() => onSelectFile(child.path)}>
              <span className="tree-chevron-spacer" />
              <span className="tree-icon">{fileIcon(child.name)}</span>
              <span className="tree-name">{child.name}</span>
            </button>
          );
        const open = expanded.has(child.path);
        return (
          <div key={child.path} role="group">
            <button
              type="button"
              className={`tree-row tree-folder${open ? " is-expanded" : ""}`}
              style={padding}
              aria-expanded={open}
              title={child.fileCount > 0 ? t("codeWorkspace.dirFilesCount", { defaultValue: "{{count}} 个源文件", count: child.fileCount }) : t("codeWorkspace.dirEmpty", "空目录")}
              onClick={() => toggle(child.path)}
            >
              <span className="tree-chevron">▶</span>
              <span className="tree-icon">{open ? "📂" : "📁"}</span>
              <span className="tree-name">{child.name}</span>
              {child.fileCount > 0 && <span className="tree-count">{child.fileCount}</span>}
            </button>
            {open && <Rows node={child} depth={depth + 1} expanded={expanded} toggle={toggle} activeFile={activeFile} onSelectFile={onSelectFile} />}
          </div>
        );
      })}
    </>
  );
}

/** The code workspace's left column: a searchable folder tree and the open file's symbol outline. */
export function FileTree({ files, activeFile, symbols = [], activeSymbolName, onSelectFile, onSelectSymbol, onExplainSymbol, loading }: FileTreeProps) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [tab, setTab] = useState<"files" | "symbols">("files");
  const searchRef = useRef<HTMLInputElement>(null);

  const lazy = isLargeTree(files.length, search);
  const counts = useMemo(() => (files.length > 0 && lazy ? folderFileCounts(files) : null), [files, lazy]);
  // A large tree builds only the open folders, so it follows `expanded`; the full tree does not
  // depend on it and is not rebuilt when a folder opens.
  const lazyTree = useMemo(() => (counts ? buildLazyTree(files, expanded, counts) : null), [files, expanded, counts]);
  const fullTree = useMemo(() => (counts ? null : buildFullTree(files, search)), [files, search, counts]);
  const tree = lazyTree ?? fullTree!;

  // Opening a file from elsewhere shows it: its folders open, others stay as they are.
  useEffect(() => {
    if (!activeFile) return;
    const ancestors = ancestorFolders(activeFile);
    setExpanded((current) => (ancestors.every((folder) => current.has(folder)) ? current : new Set([...current, ...ancestors])));
  }, [activeFile]);

  useEffect(() => {
    if (files.length > 0) searchRef.current?.focus();
  }, [files.length]);

  const toggle = (path: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const activeName = activeFile ? activeFile.split("/").pop() : "";
  return (
    <Tabs.Root className="file-tree" value={tab} onValueChange={(value) => setTab(value as "files" | "symbols")}>
      <Tabs.List className="file-tree-tabs">
        <Tabs.Trigger value="files" className="file-tree-tab">
          {t("codeWorkspace.treeFilesCount", { defaultValue: "文件 ({{count}})", count: files.length })}
        </Tabs.Trigger>
        <Tabs.Trigger value="symbols" className="file-tree-tab" disabled={symbols.length === 0}>
          {t("codeWorkspace.symbolTab", "符号大纲")} {symbols.length > 0 ? `(${symbols.length})` : ""}
        </Tabs.Trigger>
      </Tabs.List>
      <Tabs.Content value="files" className="file-tree-panel">
        <input
          ref={searchRef}
          className="tree-search"
          type="search"
          value={search}
          placeholder={t("codeWorkspace.treeSearchPlaceholder", "过滤文件…")}
          onChange={(event) => setSearch(event.target.value)}
        />
        {lazy && <div className="tree-large-hint">{t("codeWorkspace.largeProjectNotice", "工程较大：先显示顶层目录，点击 ▶ 逐层展开；搜索可跨目录定位文件。")}</div>}
        {loading ? (
          <div className="tree-message">{t("codeWorkspace.treeLoading", "正在读取工程文件索引...")}</div>
        ) : files.length === 0 ? (
          <div className="tree-message">{t("codeWorkspace.treeEmptyIndex", "未索引到源文件")}</div>
        ) : tree.children.size === 0 ? (
          <div className="tree-message">{t("codeWorkspace.treeEmptySearch", "未匹配到任何文件")}</div>
        ) : (
          <div className="tree-rows">
            <Rows node={tree} depth={0} expanded={expanded} toggle={toggle} activeFile={activeFile} onSelectFile={onSelectFile} />
          </div>
        )}
      </Tabs.Content>
      <Tabs.Content value="symbols" className="file-tree-panel">
        <div className="symbol-current-file">
          {t("codeWorkspace.currentFile", "当前文件：")}
          {activeName}
        </div>
        {symbols.length === 0 ? (
          <div className="tree-message">{t("codeWorkspace.noExportedSymbols", "当前文件未检测到显式导出的函数或类")}</div>
        ) : (
          symbols.map((symbol) => (
            <div
              key={`${symbol.name}:${symbol.startLine}`}
              role="button"
              tabIndex={0}
              className={`symbol-row${symbol.name === activeSymbolName ? " is-active" : ""}`}
              title={`${symbol.kind} ${symbol.name} (L${symbol.startLine}-${symbol.endLine})`}
              onClick={() => onSelectSymbol?.(symbol)}
              onKeyDown={(event) => event.key === "Enter" && onSelectSymbol?.(symbol)}
            >
              <span className={`symbol-badge symbol-kind-${symbol.kind.toLowerCase()}`}>{symbolBadge(symbol.kind)}</span>
              <span className="symbol-name">{symbol.name}</span>
              <span className="symbol-line">L{symbol.startLine}</span>
              {onExplainSymbol && (
                <button
                  type="button"
                  className="symbol-explain"
                  title={t("codeWorkspace.explainSymbolTitle", { defaultValue: "一键触发「{{name}}」四层与按句深度解读", name: symbol.name })}
                  onClick={(event) => {
                    event.stopPropagation();
                    onSelectSymbol?.(symbol);
                    onExplainSymbol(symbol);
                  }}
                >
                  {t("codeWorkspace.explainSymbolBtn", "⚡ 解读")}
                </button>
              )}
            </div>
          ))
        )}
      </Tabs.Content>
    </Tabs.Root>
  );
}
