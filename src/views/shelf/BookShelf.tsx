import type { MouseEvent } from "react";
import { useQueries, useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { isSampleBook } from "../../lib/backendClient";
import { LIVE_REFRESH_MS, offersToContinue, shownBookStatus } from "../../lib/pipeline/runLiveness";
import { bookRunRead, sampleBookSummaryRead } from "../../lib/query";
import { bookStatusLabel, BookVersionTag } from "../../components/bookStatus";
import { damagedBookText } from "../../components/failureTexts";
import { showText } from "../../i18n/liveText";
import type { BookRunStatus, BookSummary, UnreadableBook } from "../../types";
import { Icon } from "../../styles/icons";
import styles from "./BookShelf.module.css";

interface BookShelfProps {
  /** Undefined while the list is being read: the shelf then claims neither a count nor emptiness. */
  books: BookSummary[] | undefined;
  /** Book folders whose metadata cannot be used: named above the shelf, never shown as books. */
  unreadable?: UnreadableBook[];
  onSelect: (book: BookSummary) => void;
  onDelete?: (book: BookSummary) => void;
  /** Continues a book whose last run stopped before its chapters were written. */
  onContinue?: (book: BookSummary) => void;
}

function statusClass(status: string): string {
  if (status === "completed") return "status-done";
  if (status === "generating") return "status-generating";
  return "status-draft";
}

interface BookCardProps extends Omit<BookShelfProps, "books"> {
  book: BookSummary;
  /** The run behind a "generating" book: undefined until asked, null when asking failed. */
  run: BookRunStatus | null | undefined;
}

function BookCard({ book, run, onSelect, onDelete, onContinue }: BookCardProps) {
  const { t, i18n } = useTranslation();
  const queryClient = useQueryClient();
  const sample = isSampleBook(book.id) || isSampleBook(book.bookPath);
  const topic = typeof book.topic === "string" && book.topic.trim() !== "" ? book.topic : undefined;
  // The sample opens in the language shown now, which may differ from when the shelf was listed;
  // its entry is read ahead so that opening it takes the cached answer.
  const sampleSummary = sampleBookSummaryRead(i18n.language);
  useQuery({ ...sampleSummary, enabled: sample });
  const open = () => (sample ? void queryClient.fetchQuery(sampleSummary).then(onSelect) : onSelect(book));
  const stop = (action: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    action();
  };
  const kindClass = sample ? "sample-card" : topic ? "topic-card" : "";
  const spine = sample ? "spine-sample" : topic ? "spine-topic" : "spine-standard";
  const chapterCount = book.chapterCount > 0 ? book.chapterCount : undefined;
  const status = shownBookStatus(book.status, run);
  const damaged = typeof book.damagedRecord === "string" && book.damagedRecord !== "" ? book.damagedRecord : undefined;
  const canContinue = !sample && damaged === undefined && onContinue !== undefined && offersToContinue(book, run);
  return (
    <article
      className={`book-card ${kindClass} ${styles.card}`}
      data-book-id={book.id}
      onClick={open}
      role="group"
      aria-label={sample ? t("onboarding.sampleTitle", book.title) : book.title}
    >
      <div className={`${spine} ${styles.spine}`} aria-hidden="true" />
      <div className={styles.body}>
        <span className={`project-chip ${styles.projectChip}`} title={book.projectName}>
          {book.projectName}
        </span>
        <div className={styles.tags}>
          {sample ? (
            <span className="badge" title={t("bookShelf.sampleTooltip", "内置示范样书，只读")}>
              {t("bookShelf.sampleBadge", "官方示范")}
            </span>
          ) : topic ? (
            <span className="badge">{t("bookShelf.topicBadge", "专题")}</span>
          ) : (
            <span className="badge">{t("bookShelf.fullBookBadge", "全景解读书")}</span>
          )}
          <span className={`badge ${statusClass(status)} ${styles[statusClass(status)] ?? ""}`}>{bookStatusLabel(t, status)}</span>
          {damaged !== undefined && <span className={`badge ${styles.damagedBadge}`}>{t("bookShelf.damagedBadge")}</span>}
        </div>
        <strong className={`book-card-title ${styles.title}`}>{sample ? t("onboarding.sampleTitle", book.title) : book.title}</strong>
        {sample && (
          <p className={styles.focus}>
            {t("bookShelf.focusLabel", "体验重点：")}{t("bookShelf.sampleFocus", "")}
          </p>
        )}
        {!sample && topic && (
          <p className={styles.focus} data-testid="topic-focus">
            {t("bookShelf.topicFocusLabel", "专题切入点：")}{topic}
          </p>
        )}
        {damaged !== undefined && (
          <p className={styles.damaged} role="status" data-testid="book-damaged">
            {showText(t, damagedBookText(damaged))}
          </p>
        )}
        <div className={styles.footer}>
          <span>{chapterCount === undefined ? t("bookShelf.totalChaptersUnknown", "共 多 章") : t("bookShelf.totalChapters", { defaultValue: "共 {{count}} 章", count: chapterCount })}</span>
          {chapterCount !== undefined && typeof book.completedChapterCount === "number" && (
            <span>
              {t("bookShelf.completedChapters", {
                defaultValue: "已撰写 {{completed}}/{{total}}",
                count: book.completedChapterCount,
                completed: book.completedChapterCount,
                total: chapterCount,
              })}
            </span>
          )}
          <BookVersionTag version={book.version} />
        </div>
        <div className={styles.actions}>
          {!sample && onDelete && (
            <button
              type="button"
              className="secondary-button compact book-delete-button"
              title={t("bookShelf.deleteBookTooltip", "删除本书籍")}
              aria-label={t("bookShelf.deleteBookTooltip", "删除本书籍")}
              onClick={stop(() => onDelete(book))}
            >
              <Icon name="trash" size={15} />
            </button>
          )}
          {canContinue && (
            <button type="button" className="secondary-button compact book-continue-button" onClick={stop(() => onContinue(book))}>
              {t("bookWorkspace.continueFull", "继续生成全书")}
            </button>
          )}
          <button type="button" className="primary-button compact book-read-button" onClick={stop(open)}>
            {sample ? t("bookShelf.readSample", "试读样书") : t("bookShelf.readBook", "阅读专著")}
          </button>
        </div>
      </div>
    </article>
  );
}

function UnreadableBooks({ books }: { books: UnreadableBook[] }) {
  const { t } = useTranslation();
  return (
    <div className={`warning-banner ${styles.unreadable}`} role="alert" data-testid="unreadable-books">
      <strong>{t("bookShelf.unreadableTitle", { defaultValue: "无法打开的书籍：{{count}} 本", count: books.length })}</strong>
      <p>{t("bookShelf.unreadableDesc", "")}</p>
      <ul>
        {books.map((book) => (
          <li key={book.bookPath} data-book-path={book.bookPath}>
            <span data-testid="unreadable-book-record">{showText(t, damagedBookText(book.record))}</span> <code>{book.message}</code>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function BookShelf({ books: listed, unreadable = [], onSelect, onDelete, onContinue }: BookShelfProps) {
  const { t } = useTranslation();
  const books = listed ?? [];
  // Only a book that says it is being written is asked whether a live run still holds it.
  const asked = books.filter((book) => book.status === "generating" && !isSampleBook(book.id) && !isSampleBook(book.bookPath));
  const runs = useQueries({
    queries: asked.map((book) => ({
      ...bookRunRead(book.bookPath),
      refetchInterval: (query: { state: { data?: BookRunStatus } }) => (query.state.data?.live ? LIVE_REFRESH_MS : false),
    })),
  });
  const runOf = (book: BookSummary): BookRunStatus | null | undefined => {
    const index = asked.indexOf(book);
    if (index < 0) return undefined;
    const answer = runs[index];
    return answer?.isError ? null : answer?.data;
  };
  return (
    <section className={`book-shelf-panel ${styles.panel}`} aria-labelledby="book-shelf-title">
      <header className={styles.header}>
        <h2 id="book-shelf-title">{t("bookShelf.shelfTitle", "解读书籍专著书架")}</h2>
        {listed && <span className="pill">{t("bookShelf.shelfCount", { defaultValue: "{{count}} 本", count: books.length })}</span>}
        <p className="muted">{t("bookShelf.shelfDesc", "")}</p>
      </header>
      {unreadable.length > 0 && <UnreadableBooks books={unreadable} />}
      {!listed ? (
        <div className={styles.pending} aria-busy="true" data-testid="book-list-pending" />
      ) : books.length === 0 ? (
        <div className={styles.empty}>
          <strong>{t("bookShelf.emptyShelfTitle", "尚未生成任何解读书籍")}</strong>
          <p className="muted">{t("bookShelf.emptyShelfDesc", "点击上方「打开或克隆项目」载入代码库，开启 AI 大纲规划与全书流水线撰写。")}</p>
        </div>
      ) : (
        <div className={`book-list ${styles.grid}`} data-testid="book-list">
          {books.map((book) => (
            <BookCard key={book.id} book={book} run={runOf(book)} onSelect={onSelect} onDelete={onDelete} onContinue={onContinue} />
          ))}
        </div>
      )}
    </section>
  );
}
