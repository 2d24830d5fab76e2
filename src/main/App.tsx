import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { listBooks } from "../lib/backendClient";
import type { BookSummary } from "../types";
import { ThemeSwitch } from "../styles/theme";

// The start page until the application shell arrives: the product line and the book shelf.
export function App() {
  const { t } = useTranslation();
  const [books, setBooks] = useState<BookSummary[]>([]);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let active = true;
    void listBooks({ onError: (message) => active && setError(message) }).then((list) => {
      if (active) setBooks(list);
    });
    return () => {
      active = false;
    };
  }, []);

  return (
    <main className="app-shell page">
      <header>
        <h1>{t("common.appName", "Lanternfly")}</h1>
        <p className="muted" data-testid="tagline">
          {t("common.appTagline", "AI 架构洞察与体系化成书引擎")}
        </p>
        <ThemeSwitch />
      </header>
      {error && <div className="error-banner">{error}</div>}
      <section aria-labelledby="shelf-title">
        <h2 id="shelf-title">{t("bookShelf.shelfTitle", "书架")}</h2>
        <ul className="book-list" data-testid="book-list">
          {books.map((book) => (
            <li key={book.id} className="book-card" data-book-id={book.id}>
              <strong>{book.title}</strong>
              <span className="muted"> · {t("bookShelf.totalChapters", { defaultValue: "共 {{count}} 章", count: book.chapterCount })}</span>
            </li>
          ))}
        </ul>
      </section>
    </main>
  );
}
