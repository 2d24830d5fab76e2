import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { BookNote } from "../../types";
import { deleteBookNote, exportBookNotesMarkdown, failureText, saveBookNote } from "../../lib/backend";
import { bookNotesRead } from "../../lib/query";
import { notesFileName, offerTextDownload } from "../../lib/export";
import { confirmAction } from "../../lib/shell/dialogs";
import { NOTE_COLORS, noteColor, type NoteColorKey } from "./noteColors";
import styles from "./NotesPanel.module.css";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

interface NotesPanelProps {
  bookPath: string;
  bookTitle: string;
  activeChapterId: string;
  activeChapterTitle: string;
  selectedQuote?: string;
  onClearSelectedQuote?: () => void;
  onLocateQuote?: (quote: string, sectionId: string) => void;
  onNotesChanged?: (notes: BookNote[]) => void;
}

interface Editor {
  editingId: string | null;
  /** The section the edited note belongs to; a new note joins the section shown. */
  chapterId: string | null;
  chapterTitle: string | null;
  createdAt: string;
  quote: string;
  comment: string;
  color: NoteColorKey;
}

function newNoteId(): string {
  return `note-${Date.now()}-${Math.random().toString(36).slice(2, 7).padEnd(5, "0")}`;
}

export function NotesPanel({
  bookPath,
  bookTitle,
  activeChapterId,
  activeChapterTitle,
  selectedQuote = "",
  onClearSelectedQuote,
  onLocateQuote,
  onNotesChanged,
}: NotesPanelProps) {
  const { t, i18n } = useTranslation();
  // Read afresh whenever the panel shows a book: another window may have changed its notes.
  const notesQuery = useQuery({ ...bookNotesRead(bookPath), staleTime: 0 });
  const stored = notesQuery.data;
  // The book keeps notes in the order they were first saved; the panel shows the newest first.
  const notes = useMemo(() => (Array.isArray(stored) ? [...stored].reverse() : []), [stored]);
  const loading = notesQuery.isPending;
  const [view, setView] = useState<"currentChapter" | "all">("currentChapter");
  const [editor, setEditor] = useState<Editor | null>(null);
  const [notice, setNotice] = useState<{ text: LiveText; error: boolean; path?: string } | null>(null);
  const changed = useRef(onNotesChanged);
  changed.current = onNotesChanged;

  useEffect(() => {
    if (stored) changed.current?.(notes);
  }, [notes, stored]);

  useEffect(() => {
    if (selectedQuote.trim() !== "") {
      setEditor({ editingId: null, chapterId: null, chapterTitle: null, createdAt: "", quote: selectedQuote.trim(), comment: "", color: "amber" });
    }
  }, [selectedQuote]);

  const closeEditor = () => {
    setEditor(null);
    onClearSelectedQuote?.();
  };

  const save = async () => {
    if (!editor || (editor.comment.trim() === "" && editor.quote.trim() === "")) return;
    // An edited note stays in its own section, so editing from the "all" view never moves it.
    const chapterId = editor.chapterId ?? activeChapterId;
    const chapterTitle = editor.chapterTitle ?? (activeChapterTitle || t("bookNotes.currentChapter", "当前章节"));
    const note: BookNote = {
      id: editor.editingId ?? newNoteId(),
      chapterId,
      chapterTitle,
      quote: editor.quote.trim(),
      comment: editor.comment.trim(),
      color: editor.color,
      createdAt: editor.createdAt,
      updatedAt: "",
    };
    try {
      // The back end announces the saved note, and the notes are read again.
      await saveBookNote(bookPath, note);
      closeEditor();
    } catch (error) {
      console.warn("Failed to save note:", error);
    }
  };

  const remove = async (note: BookNote) => {
    if (!(await confirmAction(t("bookNotes.confirmDelete", "确定要删除这条读书笔记吗？")))) return;
    try {
      await deleteBookNote(bookPath, note.id);
      if (editor?.editingId === note.id) closeEditor();
    } catch (error) {
      console.warn("Failed to delete note:", error);
    }
  };

  const exportNotes = async () => {
    setNotice({ text: liveText("bookNotes.generatingMarkdown", "正在生成 Markdown 笔记..."), error: false });
    try {
      const markdown = await exportBookNotesMarkdown(bookPath, bookTitle);
      const name = notesFileName(bookTitle, t("bookNotes.defaultBookFileName", "书籍"), t("bookNotes.exportFileSuffix", "读书笔记"));
      const outcome = await offerTextDownload(name, markdown);
      setNotice({ text: liveText("bookNotes.exportSuccess", "✅ 全书笔记已成功导出！"), error: false, path: outcome.path });
      setTimeout(() => setNotice((current) => (current && !current.error ? null : current)), 3000);
    } catch (error) {
      setNotice({ text: liveText("bookNotes.exportFailed", { defaultValue: "导出失败: {{error}}", error: failureText(error, i18n.language) }), error: true });
    }
  };

  const onCommentKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void save();
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeEditor();
    }
  };

  const chapterNotes = notes.filter((note) => note.chapterId === activeChapterId);
  const shown = view === "all" ? notes : chapterNotes;
  const blank = !editor || (editor.comment.trim() === "" && editor.quote.trim() === "");

  return (
    <div className={styles.panel} data-testid="notes-panel">
      <div className={styles.header}>
        <div className={styles.tabs} role="tablist">
          <button type="button" role="tab" aria-selected={view === "currentChapter"} className={view === "currentChapter" ? styles.tabActive : styles.tab} onClick={() => setView("currentChapter")}>
            {t("bookNotes.tabChapter", { defaultValue: "本章笔记 ({{count}})", count: chapterNotes.length })}
          </button>
          <button type="button" role="tab" aria-selected={view === "all"} className={view === "all" ? styles.tabActive : styles.tab} onClick={() => setView("all")}>
            {t("bookNotes.tabBook", { defaultValue: "全书笔记 ({{count}})", count: notes.length })}
          </button>
        </div>
        <div className={styles.actions}>
          {!editor && (
            <button type="button" className={styles.primary} title={t("bookNotes.newNoteTitle", "为选中内容添加笔记")} onClick={() => setEditor({ editingId: null, chapterId: null, chapterTitle: null, createdAt: "", quote: selectedQuote.trim(), comment: "", color: "amber" })}>
              {t("bookNotes.newNote", "+ 记笔记")}
            </button>
          )}
          <button type="button" className={styles.secondary} disabled={notes.length === 0} title={t("bookNotes.exportNoteTitle", "导出全部笔记为 Markdown")} onClick={() => void exportNotes()}>
            {t("bookNotes.exportNote", "📥 导出笔记")}
          </button>
        </div>
      </div>

      {notice && (
        <div className={notice.error ? styles.noticeError : styles.notice} role="status" data-testid="notes-notice">
          {showText(t, notice.text)}
          {notice.path && <div className={styles.noticePath}>{notice.path}</div>}
        </div>
      )}

      {editor && (
        <div className={styles.editor} data-testid="note-editor">
          <div className={styles.editorTitle}>{editor.editingId ? t("bookNotes.editTitle", "编辑读书笔记") : t("bookNotes.addTitle", "新增读书笔记")}</div>
          <div className={styles.colors}>
            {NOTE_COLORS.map((color) => (
              <button
                key={color.key}
                type="button"
                aria-pressed={editor.color === color.key}
                className={editor.color === color.key ? styles.colorDotActive : styles.colorDot}
                style={{ background: color.border }}
                title={t("bookNotes.colorTag", { defaultValue: "颜色：{{label}}", label: t(color.labelKey, color.label) })}
                onClick={() => setEditor({ ...editor, color: color.key })}
              />
            ))}
          </div>
          {editor.quote ? (
            <div className={styles.editorQuote} style={{ background: noteColor(editor.color).background }}>
              <span>“{editor.quote}”</span>
              <button type="button" className={styles.iconButton} title={t("bookNotes.clearQuote", "清除引用")} onClick={() => setEditor({ ...editor, quote: "" })}>
                ✕
              </button>
            </div>
          ) : (
            <div className={styles.hint}>{t("bookNotes.quoteHint", "在正文中选中文字，会作为笔记的引用。")}</div>
          )}
          <textarea
            className={styles.comment}
            rows={4}
            autoFocus
            value={editor.comment}
            placeholder={t("bookNotes.notePlaceholder", "写下你的想法…")}
            onChange={(event) => setEditor({ ...editor, comment: event.target.value })}
            onKeyDown={onCommentKey}
          />
          <div className={styles.editorActions}>
            <button type="button" className={styles.secondary} onClick={closeEditor}>
              {t("bookNotes.cancel", "取消")}
            </button>
            <button type="button" className={styles.primary} disabled={blank} onClick={() => void save()}>
              {editor.editingId ? t("bookNotes.saveUpdate", "保存更新") : t("bookNotes.saveNote", "保存笔记")}
            </button>
          </div>
        </div>
      )}

      <div className={styles.list}>
        {loading ? (
          <div className={styles.hint}>
            <span className={styles.spinner} aria-hidden /> {t("bookNotes.loading", "正在读取笔记...")}
          </div>
        ) : shown.length === 0 ? (
          <div className={styles.hint}>{view === "all" ? t("bookNotes.emptyBook", "这本书还没有笔记") : t("bookNotes.emptyChapter", "本章还没有笔记")}</div>
        ) : (
          shown.map((note) => {
            const color = noteColor(note.color);
            return (
              <article key={note.id} className={styles.card} style={{ borderLeftColor: color.border }} data-note-id={note.id}>
                <div className={styles.cardMeta}>
                  <span className={styles.cardChapter}>{note.chapterTitle}</span>
                  <span>{note.createdAt.slice(0, 10)}</span>
                </div>
                {note.quote && (
                  <button type="button" className={styles.cardQuote} style={{ background: color.background }} title={t("bookNotes.jumpToQuote", "跳到引用处")} onClick={() => onLocateQuote?.(note.quote, note.chapterId)}>
                    “{note.quote}”
                  </button>
                )}
                {note.comment && <p className={styles.cardComment}>{note.comment}</p>}
                <div className={styles.cardActions}>
                  {note.quote && onLocateQuote && (
                    <button type="button" className={styles.link} title={t("bookNotes.locateTitle", "在正文中定位")} onClick={() => onLocateQuote(note.quote, note.chapterId)}>
                      {t("bookNotes.locate", "🎯 定位")}
                    </button>
                  )}
                  <button
                    type="button"
                    className={styles.link}
                    onClick={() =>
                      setEditor({ editingId: note.id, chapterId: note.chapterId, chapterTitle: note.chapterTitle, createdAt: note.createdAt, quote: note.quote, comment: note.comment, color: noteColor(note.color).key })
                    }
                  >
                    {t("bookNotes.edit", "✏️ 编辑")}
                  </button>
                  <button type="button" className={styles.linkDanger} title={t("bookNotes.deleteTitle", "删除这条笔记")} onClick={() => void remove(note)}>
                    {t("bookNotes.delete", "🗑️ 删除")}
                  </button>
                </div>
              </article>
            );
          })
        )}
      </div>
    </div>
  );
}
