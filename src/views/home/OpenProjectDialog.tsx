import * as Dialog from "@radix-ui/react-dialog";
import * as Tabs from "@radix-ui/react-tabs";
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { cloneGitRepository, failureText } from "../../lib/backendClient";
import { bookListRead, cloneDestinationRead, gitCloneSettingsRead } from "../../lib/query";
import {
  clearRecentProjects,
  formatRelativeTime,
  isCloneableUrl,
  loadRecentProjectsForDialog,
  recordRecentProject,
  removeRecentProject,
  shortCloneAddress,
} from "../../lib/projects";
import { pickFolder } from "../../lib/shell/dialogs";
import { addGitCloneRecent, readGitCloneParent, readGitCloneRecents, writeGitCloneParent, writeGitCloneRecents } from "../../lib/storage/preferences";
import type { RecentProject } from "../../types";
import styles from "./OpenProjectDialog.module.css";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

interface OpenProjectDialogProps {
  open: boolean;
  onClose: () => void;
  onProjectSelected: (path: string) => void;
  disabled?: boolean;
}

type DialogTab = "local" | "git";

export function OpenProjectDialog({ open, onClose, onProjectSelected, disabled = false }: OpenProjectDialogProps) {
  const { t, i18n } = useTranslation();
  const [tab, setTab] = useState<DialogTab>("local");
  const [recents, setRecents] = useState<RecentProject[]>([]);
  const [cloneRecents, setCloneRecents] = useState<string[]>([]);
  const [url, setUrl] = useState("");
  const [branch, setBranch] = useState("");
  const [shallow, setShallow] = useState(true);
  const [advanced, setAdvanced] = useState(false);
  const [cloning, setCloning] = useState(false);
  const [error, setError] = useState<LiveText | null>(null);
  const urlInput = useRef<HTMLInputElement>(null);
  const queryClient = useQueryClient();

  // Git's presence and the default parent folder are read again on every opening; a parent folder
  // chosen before (stored) or now wins over the default.
  const cloneSettings = useQuery({ ...gitCloneSettingsRead(), enabled: open, staleTime: 0 });
  const gitAvailable = cloneSettings.data?.gitAvailable ?? true;
  const [chosenParent, setChosenParent] = useState<string | null>(null);
  const parentDir = chosenParent ?? cloneSettings.data?.defaultParentDir ?? "";

  // Re-read the stored choices on every opening.
  useEffect(() => {
    if (!open) return;
    setCloneRecents(readGitCloneRecents());
    setChosenParent(readGitCloneParent() ?? null);
    void loadRecentProjectsForDialog(() => queryClient.fetchQuery(bookListRead(i18n.language))).then(setRecents);
  }, [open, queryClient, i18n]);

  // The destination preview follows the address, 200 ms after it settles, and the parent folder.
  const [settledUrl, setSettledUrl] = useState("");
  useEffect(() => {
    const timer = setTimeout(() => setSettledUrl(url.trim()), 200);
    return () => clearTimeout(timer);
  }, [url]);
  const previewing = open && tab === "git" && isCloneableUrl(settledUrl);
  const preview = useQuery({ ...cloneDestinationRead(settledUrl, parentDir || undefined), enabled: previewing, placeholderData: keepPreviousData });
  const destination = previewing && preview.data ? { path: preview.data.destinationPath, name: preview.data.repoName } : null;

  const busy = cloning || disabled;

  const select = (path: string, kind: RecentProject["kind"] = "local", name?: string, gitUrl?: string) => {
    setRecents(recordRecentProject(path, name, kind, gitUrl));
    onProjectSelected(path);
    onClose();
  };

  const chooseLocal = async () => {
    try {
      const chosen = await pickFolder(t("openProject.selectFolderDialog", "选择项目根目录"));
      if (chosen && chosen.trim() !== "") select(chosen.trim());
    } catch (cause) {
      console.warn("Failed to open local directory dialog:", cause);
    }
  };

  const chooseParent = async () => {
    try {
      const chosen = await pickFolder(t("openProject.selectCloneParentDialog", "选择克隆到的父目录"), parentDir || undefined);
      if (chosen && chosen.trim() !== "") {
        writeGitCloneParent(chosen);
        setChosenParent(chosen.trim());
      }
    } catch (cause) {
      console.warn("Failed to open local directory dialog:", cause);
    }
  };

  const paste = async () => {
    try {
      const text = await navigator.clipboard.readText();
      setUrl(text.trim());
    } catch {
      setError(liveText("openProject.clipboardError", "无法读取剪贴板"));
    }
  };

  const clone = async () => {
    const address = url.trim();
    if (address === "") return setError(liveText("openProject.emptyUrlError", "请输入 Git 仓库 URL。"));
    if (!isCloneableUrl(address)) return setError(liveText("openProject.invalidUrlError", "这不是有效的 Git 仓库地址。"));
    if (!gitAvailable) return setError(liveText("openProject.gitNoDetected", "未检测到 git，请先安装 git。"));
    setCloning(true);
    setError(null);
    try {
      const result = await cloneGitRepository(address, parentDir || undefined, branch.trim() || undefined, shallow ? 1 : 0);
      if (parentDir) writeGitCloneParent(parentDir);
      const nextRecents = addGitCloneRecent(readGitCloneRecents(), address);
      writeGitCloneRecents(nextRecents);
      setCloneRecents(nextRecents);
      select(result.sourcePath, "git", result.projectName, address);
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    } finally {
      setCloning(false);
    }
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && !cloning && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className={`modal-backdrop ${styles.backdrop}`}>
        <Dialog.Content
          className={`open-project-dialog modal-card ${styles.card}`}
          onPointerDownOutside={(event) => cloning && event.preventDefault()}
          onEscapeKeyDown={(event) => cloning && event.preventDefault()}
          aria-describedby={undefined}
        >
          <header className={styles.header}>
            <div>
              <span className={styles.eyebrow}>{t("openProject.eyebrow", "打开项目")}</span>
              <Dialog.Title className={styles.title}>{t("openProject.title", "选择要阅读的代码")}</Dialog.Title>
            </div>
            <Dialog.Close asChild disabled={cloning}>
              <button type="button" className={styles.close} aria-label={t("openProject.close", "关闭")}>
                ✕
              </button>
            </Dialog.Close>
          </header>
          <Tabs.Root
            value={tab}
            onValueChange={(value) => {
              setTab(value as DialogTab);
              setError(null);
            }}
          >
            <Tabs.List className={styles.tabs}>
              <Tabs.Trigger value="local" className={styles.tab} disabled={cloning}>
                📁 {t("openProject.tabLocal", "本地目录")}
              </Tabs.Trigger>
              <Tabs.Trigger value="git" className={styles.tab} disabled={cloning} data-testid="dialog-tab-git">
                🌐 {t("openProject.tabGit", "Git 仓库")}
              </Tabs.Trigger>
            </Tabs.List>

            <Tabs.Content value="local" className={styles.panel}>
              <div className={styles.dropZone}>
                <strong>{t("openProject.localTitle", "打开本地目录")}</strong>
                <p className="muted">{t("openProject.localDesc", "")}</p>
                <button type="button" className="primary-button" disabled={busy} onClick={() => void chooseLocal()} data-testid="dialog-choose-folder">
                  📂 {t("openProject.chooseFolder", "选择文件夹")}
                </button>
              </div>
              {recents.length > 0 && (
                <div className={styles.recentBlock}>
                  <div className={styles.recentHeader}>
                    <span>
                      {t("openProject.recentProjects", "最近的项目")} ({recents.length})
                    </span>
                    <button
                      type="button"
                      className="secondary-button compact"
                      title={t("openProject.clearHistory", "清空历史")}
                      disabled={busy}
                      onClick={() => setRecents(clearRecentProjects())}
                    >
                      {t("openProject.clearHistoryBtn", "清空")}
                    </button>
                  </div>
                  <ul className={styles.recentList}>
                    {recents.map((project) => (
                      <li key={project.path} className={`recent-project-entry ${styles.recentEntry}`}>
                        <button
                          type="button"
                          className={styles.recentOpen}
                          disabled={busy}
                          onClick={() => select(project.path, project.kind, project.name, project.gitUrl)}
                        >
                          <span aria-hidden="true">{project.kind === "git" ? "🌐" : "📁"}</span>
                          <span className={styles.recentText}>
                            <strong>
                              {project.name} {project.kind === "git" && <span className="badge">Git</span>}
                            </strong>
                            <span className="muted">{project.path}</span>
                          </span>
                          <span className={`muted ${styles.recentTime}`}>{showText(t, formatRelativeTime(project.lastOpenedAt, i18n.language))}</span>
                        </button>
                        <button
                          type="button"
                          className={styles.remove}
                          disabled={busy}
                          title={t("openProject.removeFromHistory", "从历史中移除")}
                          aria-label={t("openProject.removeFromHistory", "从历史中移除")}
                          onClick={() => setRecents(removeRecentProject(project.path))}
                        >
                          ✕
                        </button>
                      </li>
                    ))}
                  </ul>
                </div>
              )}
            </Tabs.Content>

            <Tabs.Content value="git" className={styles.panel}>
              {!gitAvailable && <div className="error-banner">{t("openProject.gitNoDetected", "未检测到 git，请先安装 git。")}</div>}
              {error && (
                <div className="error-banner" role="alert">
                  {showText(t, error)}
                </div>
              )}
              <label className="form-field">
                <span>Repository URL</span>
                <div className={styles.urlRow}>
                  <input
                    ref={urlInput}
                    type="url"
                    autoFocus
                    spellCheck={false}
                    value={url}
                    disabled={busy}
                    placeholder="https://…/repo.git"
                    data-testid="clone-url"
                    onChange={(event) => setUrl(event.target.value)}
                    onKeyDown={(event) => {
                      if (event.key === "Enter") {
                        event.preventDefault();
                        void clone();
                      }
                    }}
                  />
                  <button type="button" className="secondary-button compact" disabled={busy} onClick={() => void paste()}>
                    {t("openProject.paste", "粘贴")}
                  </button>
                </div>
              </label>
              {cloneRecents.length > 0 && (
                <div className={styles.chips}>
                  <span className="muted">{t("openProject.recentLabel", "最近克隆")}</span>
                  {cloneRecents.map((address) => (
                    <button key={address} type="button" className="pill" disabled={busy} title={address} onClick={() => setUrl(address)}>
                      {shortCloneAddress(address)}
                    </button>
                  ))}
                </div>
              )}
              <div className={styles.destination}>
                <div className={styles.destinationText}>
                  <span className="muted">{t("openProject.cloneTo", "克隆到")}</span>
                  {destination?.name && <strong>{destination.name}</strong>}
                  <code data-testid="clone-destination">{destination?.path || parentDir || "…"}</code>
                </div>
                <button type="button" className="secondary-button compact" disabled={busy} onClick={() => void chooseParent()} data-testid="dialog-choose-parent">
                  {t("openProject.chooseLocation", "选择位置")}
                </button>
              </div>
              <p className="muted">{t("openProject.cloneLocationHint", "")}</p>
              <button type="button" className={styles.advancedToggle} disabled={busy} aria-expanded={advanced} onClick={() => setAdvanced((value) => !value)} data-testid="clone-advanced">
                {advanced ? "▾" : "▸"} {t("openProject.advancedOptions", "高级选项")}
              </button>
              {advanced && (
                <div className={styles.advanced}>
                  <label className="form-field">
                    <span>{t("openProject.branchTag", "分支或标签")}</span>
                    <input type="text" value={branch} placeholder="main" disabled={busy} onChange={(event) => setBranch(event.target.value)} />
                  </label>
                  <label className={styles.check}>
                    <input type="checkbox" checked={shallow} disabled={busy} onChange={(event) => setShallow(event.target.checked)} data-testid="clone-shallow" />
                    {t("openProject.shallowClone", "浅克隆（只取最新提交）")}
                  </label>
                </div>
              )}
              {cloning && (
                <div className={`warning-banner ${styles.progress}`} role="status">
                  <span className="loading-spinner" /> {t("openProject.cloning", "正在克隆…")} {t("openProject.cloningHint", "")}
                </div>
              )}
              <div className={styles.footer}>
                <button type="button" className="secondary-button" disabled={cloning} onClick={onClose}>
                  {t("common.cancel", "取消")}
                </button>
                <button
                  type="button"
                  className="primary-button"
                  disabled={busy || url.trim() === "" || !gitAvailable}
                  onClick={() => void clone()}
                  data-testid="clone-start"
                >
                  {cloning ? t("openProject.cloning", "正在克隆…") : t("openProject.cloneBtn", "克隆并打开")}
                </button>
              </div>
            </Tabs.Content>
          </Tabs.Root>
        </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
