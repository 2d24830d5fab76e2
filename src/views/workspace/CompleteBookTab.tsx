import { useEffect, useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { bookStatusLabel, BookVersionTag } from "../../components/bookStatus";
import { damagedBookText } from "../../components/failureTexts";
import { showText } from "../../i18n/liveText";
import { isSampleBook } from "../../lib/backend";
import { recommendedStrategy } from "../../lib/backendTexts";
import { formatDateTime } from "../../lib/dates";
import { incrementalChangesRead } from "../../lib/query";
import type { BookSummary, ProjectMap, ProjectScanResult } from "../../types";
import { GenerationSettingsPanel } from "./GenerationSettingsPanel";
import { OutlineEditor } from "./OutlineEditor";
import type { EditableDraft } from "./outlineEdits";
import { TopicPanel } from "./TopicPanel";
import styles from "./panels.module.css";

type BookSubTab = "books" | "generate" | "topic" | "workspace";

export interface DraftWithTopic extends EditableDraft {
  topic?: string;
}

export interface CompleteBookTabProps<D extends DraftWithTopic> {
  scan: ProjectScanResult;
  books: BookSummary[];
  activeBook: BookSummary | null;
  projectMap: ProjectMap | null;
  draft: D | null;
  onDraftChange: (draft: D) => void;
  savingOutline: boolean;
  onConfirmOutline: () => Promise<boolean>;
  onDiscardOutline: () => void;
  onCancelOutline: () => void;
  generating: boolean;
  phase: string | null;
  running: boolean;
  depthMode: string;
  readerProfile: string;
  tokenStrategy: string;
  bookLanguage: string;
  onDepthModeChange: (value: string) => void;
  onReaderProfileChange: (value: string) => void;
  onTokenStrategyChange: (value: string) => void;
  onBookLanguageChange: (value: string) => void;
  onGenerateOutline: () => void;
  onGenerateTopicOutline: (topic: string, depth: string, profile: string, language: string) => void;
  onGenerateTopicFullBook: (topic: string, depth: string, profile: string, language: string) => void;
  onOpenBook: (book: BookSummary) => void;
  onDeleteBook: (book: BookSummary) => void;
  /** The book workspace of the active book, supplied by the main window. */
  renderWorkspace: (book: BookSummary, backToBooks: () => void) => ReactNode;
}

function firstSubTab(draft: DraftWithTopic | null, activeBook: BookSummary | null, books: BookSummary[]): BookSubTab {
  if (draft) return draft.topic ? "topic" : "generate";
  if (activeBook) return "workspace";
  return books.length > 0 ? "books" : "generate";
}

/** The complete-book tier of the project page: the project's books, planning, topics and the workspace. */
export function CompleteBookTab<D extends DraftWithTopic>(props: CompleteBookTabProps<D>) {
  const { t } = useTranslation();
  const [sub, setSub] = useState<BookSubTab>(() => firstSubTab(props.draft, props.activeBook, props.books));
  const draftKind = props.draft ? (props.draft.topic ? "topic" : "generate") : null;
  useEffect(() => {
    if (draftKind) setSub(draftKind);
  }, [draftKind, props.draft?.meta.id]);
  useEffect(() => {
    if (props.activeBook && !props.draft) setSub("workspace");
  }, [props.activeBook, props.draft]);

  const locked = props.running || props.savingOutline;
  const confirm = async () => {
    if (await props.onConfirmOutline()) setSub("workspace");
  };
  const editor = props.draft && (
    <OutlineEditor draft={props.draft} saving={props.savingOutline} onChange={props.onDraftChange} onConfirm={() => void confirm()} onDiscard={props.onDiscardOutline} />
  );

  const tabs: { id: BookSubTab; label: string; dot?: boolean }[] = [
    { id: "books", label: `${t("project.tabs.books", "项目专著库")} (${props.books.length})` },
    { id: "generate", label: t("project.tabs.generate", "书籍生成"), dot: draftKind === "generate" },
    { id: "topic", label: t("project.tabs.topic", "概念专题解读"), dot: draftKind === "topic" },
  ];
  if (props.activeBook) tabs.push({ id: "workspace", label: t("bookWorkspace.eyebrow", "书籍工作区") });

  return (
    <div className={`complete-book-tab ${styles.bookTab}`}>
      <div className={styles.subTabs} role="tablist">
        {tabs.map((tab) => (
          <button key={tab.id} type="button" role="tab" aria-selected={sub === tab.id} className={sub === tab.id ? styles.subTabActive : ""} onClick={() => setSub(tab.id)} data-testid={`subtab-${tab.id}`}>
            {tab.label}
            {tab.dot && <span className={styles.dot} aria-hidden="true" />}
          </button>
        ))}
      </div>
      {sub === "books" && (
        <ProjectBooksList books={props.books} scan={props.scan} onOpen={(book) => { props.onOpenBook(book); setSub("workspace"); }} onDelete={props.onDeleteBook} onGenerate={() => setSub("generate")} />
      )}
      {sub === "generate" && (
        <>
          {draftKind === "generate" && editor}
          <GenerationSettingsPanel
            depthMode={props.depthMode}
            readerProfile={props.readerProfile}
            tokenStrategy={props.tokenStrategy}
            bookLanguage={props.bookLanguage}
            phase={props.phase}
            generating={props.generating}
            pendingOutline={draftKind === "generate" ? props.draft!.outline : null}
            hasExistingBooks={props.books.length > 0}
            onDepthModeChange={props.onDepthModeChange}
            onReaderProfileChange={props.onReaderProfileChange}
            onTokenStrategyChange={props.onTokenStrategyChange}
            onBookLanguageChange={props.onBookLanguageChange}
            onGenerate={props.onGenerateOutline}
            onCancel={props.onCancelOutline}
            disabled={locked}
          />
        </>
      )}
      {sub === "topic" && (
        <>
          {draftKind === "topic" && editor}
          <TopicPanel
            scan={props.scan}
            projectMap={props.projectMap}
            existingBooks={props.books}
            generating={props.generating}
            bookLanguage={props.bookLanguage}
            onBookLanguageChange={props.onBookLanguageChange}
            onGenerateOutline={props.onGenerateTopicOutline}
            onGenerateFullBook={(...args) => {
              props.onGenerateTopicFullBook(...args);
              setSub("workspace");
            }}
            onCancel={props.onCancelOutline}
            disabled={locked}
          />
        </>
      )}
      {sub === "workspace" &&
        (props.activeBook ? (
          props.renderWorkspace(props.activeBook, () => setSub("books"))
        ) : (
          <div className={styles.panel}>
            <strong>{t("bookWorkspace.noActiveBook", "未选择或打开任何专著")}</strong>
            <p className="muted">{t("bookWorkspace.noActiveBookDesc")}</p>
            <div className={styles.actions}>
              {props.books.length > 0 && (
                <button type="button" className="secondary-button" onClick={() => setSub("books")}>
                  {t("bookWorkspace.browseBooks", { count: props.books.length })}
                </button>
              )}
              <button type="button" className="primary-button" onClick={() => setSub("generate")}>
                {t("bookWorkspace.planNewBook")}
              </button>
            </div>
          </div>
        ))}
    </div>
  );
}

function ProjectBooksList({ books, scan, onOpen, onDelete, onGenerate }: { books: BookSummary[]; scan: ProjectScanResult; onOpen: (book: BookSummary) => void; onDelete: (book: BookSummary) => void; onGenerate: () => void }) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<"all" | "full" | "topic">("all");
  const isTopic = (book: BookSummary) => Boolean(book.topic) || book.bookType === "topic";
  const topicCount = books.filter(isTopic).length;
  if (books.length === 0) {
    return (
      <div className={styles.panel}>
        <strong>{t("bookShelf.emptyShelfTitle", "尚未生成任何解读书籍")}</strong>
        <p className="muted">{t("bookShelf.emptyShelfDesc", "")}</p>
        <button type="button" className="primary-button" onClick={onGenerate} data-testid="plan-new-book">
          {t("bookWorkspace.planNewBook")}
        </button>
      </div>
    );
  }
  const shown = books.filter((book) => (filter === "all" ? true : filter === "topic" ? isTopic(book) : !isTopic(book)));
  return (
    <div className={styles.panel}>
      <header className={styles.panelHeader}>
        <div>
          <h3>{t("bookShelf.shelfTitle", "书架")}</h3>
          <p className="muted">{t("bookShelf.shelfDesc", "")}</p>
        </div>
        <span className="pill">{t("bookShelf.shelfCount", { defaultValue: "{{count}} 本", count: books.length })}</span>
      </header>
      {topicCount > 0 && (
        <div className={styles.chips}>
          <button type="button" className="pill" aria-pressed={filter === "all"} onClick={() => setFilter("all")}>{t("bookShelf.allTab")} ({books.length})</button>
          <button type="button" className="pill" aria-pressed={filter === "full"} onClick={() => setFilter("full")}>{t("bookShelf.fullTab")} ({books.length - topicCount})</button>
          <button type="button" className="pill" aria-pressed={filter === "topic"} onClick={() => setFilter("topic")}>{t("bookShelf.topicTab")} ({topicCount})</button>
        </div>
      )}
      <ul className={styles.bookRows}>
        {shown.map((book) => (
          <ProjectBookRow key={book.id} book={book} scan={scan} onOpen={onOpen} onDelete={onDelete} />
        ))}
      </ul>
    </div>
  );
}

/**
 * Whether the book's source changed, as the change check says it: the same report the workspace's
 * Detect Changes shows, so the card never claims a change the check would not report. Undefined
 * while the check runs or when it cannot run (a damaged book, a missing tree).
 */
function useSourceChanged(book: BookSummary, scan: ProjectScanResult): boolean | undefined {
  // Undefined also while the check runs: the row then claims no change.
  const asked = !isSampleBook(book.id) && !isSampleBook(book.bookPath) && book.damagedRecord == null && scan.sourcePath !== "";
  const report = useQuery({ ...incrementalChangesRead(book.bookPath, scan.sourcePath), enabled: asked });
  if (!asked || !report.data) return undefined;
  return recommendedStrategy(report.data) !== "none";
}

function ProjectBookRow({ book, scan, onOpen, onDelete }: { book: BookSummary; scan: ProjectScanResult; onOpen: (book: BookSummary) => void; onDelete: (book: BookSummary) => void }) {
  const { t, i18n } = useTranslation();
  const isTopic = Boolean(book.topic) || book.bookType === "topic";
  const verdict = useSourceChanged(book, scan);
  const changed = verdict === true;
  const damaged = typeof book.damagedRecord === "string" && book.damagedRecord !== "" ? book.damagedRecord : undefined;
  const counts =
    typeof book.completedChapterCount === "number" && book.chapterCount > 0
      ? t("bookShelf.writtenOfTotal", { completed: book.completedChapterCount, total: book.chapterCount })
      : t("bookShelf.outlineChaptersCount", { count: book.chapterCount });
  const state = damaged !== undefined ? showText(t, damagedBookText(damaged)) : changed ? t("bookShelf.sourceChangedWarn") : t("bookShelf.localOutlineNotice");
  return (
    <li className={styles.bookRow} data-book-id={book.id} data-source-changed={verdict === undefined ? "unknown" : String(verdict)}>
      <div className={styles.bookRowText}>
        <strong>{book.title}</strong>
        {isTopic && book.topic && <span className="muted">{t("bookShelf.topicPrefix")}{book.topic}</span>}
        <span className="muted" data-testid="book-row-state">
          {counts} · {state}
        </span>
        <span className="muted" data-testid="book-row-updated">{t("bookShelf.updatedAt", { time: formatDateTime(book.updatedAt, i18n.language) })}</span>
      </div>
      <div className={styles.bookRowActions}>
        <span className="badge">{bookStatusLabel(t, book.status)}</span>
        <BookVersionTag version={book.version} />
        {damaged !== undefined && <span className="badge warning-badge">{t("bookShelf.damagedBadge")}</span>}
        {damaged === undefined && changed && <span className="badge warning-badge">{t("bookShelf.badgeWarn")}</span>}
        <button type="button" className="primary-button compact" onClick={() => onOpen(book)} data-testid="continue-book">
          {t("bookShelf.continueBook")}
        </button>
        <button type="button" className="secondary-button compact" title={t("bookShelf.deleteBookTooltip", "删除本书籍")} onClick={() => onDelete(book)} data-testid="project-delete-book">
          {t("common.delete", "删除")}
        </button>
      </div>
    </li>
  );
}
