// The main window's controller: the open project, the book list, the active book and the view.
// Each view area renders its part; this module owns the flows between them.

import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { accountGetState, deleteBook, formatInvokeError, listBooks } from "../lib/backendClient";
import { useCommandQuery } from "../lib/query";
import { confirmAction } from "../lib/shell/dialogs";
import { notifyBooksChanged, onAccountChanged, onOpenSettings, type SettingsTab } from "../lib/windows/events";
import type { BookSummary, ProjectScanResult } from "../types";
import { NavigationShell, StatusBanners, type MainView } from "../views/main";
import { BookShelf } from "../views/shelf";

export function MainApp() {
  const { t } = useTranslation();
  const [view, setView] = useState<MainView>("home");
  const [scan] = useState<ProjectScanResult | null>(null);
  const [activeBook, setActiveBook] = useState<BookSummary | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [, setSettingsTab] = useState<SettingsTab>("model");
  const [signedIn, setSignedIn] = useState(false);

  const booksQuery = useCommandQuery("list_books_command", {}, () => listBooks());
  const books = booksQuery.data ?? [];

  const readAccount = useCallback(() => {
    accountGetState().then(
      (state) => setSignedIn(Boolean(state?.loggedIn)),
      () => undefined,
    );
  }, []);
  useEffect(readAccount, [view, readAccount]);
  useEffect(() => onAccountChanged(readAccount), [readAccount]);

  const openSettings = useCallback((tab: SettingsTab) => {
    setSettingsTab(tab);
    setView("settings");
  }, []);
  useEffect(() => onOpenSettings((payload) => openSettings(payload.tab)), [openSettings]);

  const openBook = useCallback((book: BookSummary) => {
    setActiveBook(book);
    setView("book");
    setError(null);
    setNotice(null);
  }, []);

  const removeBook = useCallback(
    async (book: BookSummary) => {
      const question = t("app.confirmDeleteBook", { defaultValue: "确定删除「{{title}}」？", title: book.title });
      if (!(await confirmAction(question))) return;
      try {
        await deleteBook(book.bookPath);
        if (activeBook?.id === book.id) {
          setActiveBook(null);
          setView(scan ? "project" : "home");
        }
        notifyBooksChanged();
        setNotice(t("app.bookDeleted", { defaultValue: "已删除书籍「{{title}}」。", title: book.title }));
      } catch (cause) {
        setError(formatInvokeError(cause));
      }
    },
    [activeBook, scan, t],
  );

  return (
    <NavigationShell
      currentView={view}
      navigate={setView}
      signedIn={signedIn}
      accountStatus={signedIn ? t("app.statusLoggedIn", "已登录") : t("app.statusNotLoggedIn", "未登录")}
    >
      {view === "home" && (
        <>
          <StatusBanners error={error} notice={notice} />
          <BookShelf books={books} onSelect={openBook} onDelete={(book) => void removeBook(book)} />
        </>
      )}
      {view === "project" && !scan && (
        <div className="project-empty-card">
          <h2>📁 {t("project.emptyTitle", "还没有打开项目")}</h2>
          <p className="muted">{t("project.emptyDesc", "")}</p>
          <button type="button" className="secondary-button" onClick={() => setView("home")}>
            {t("common.backToHome", "返回首页")}
          </button>
        </div>
      )}
    </NavigationShell>
  );
}
