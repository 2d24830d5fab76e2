import { useState } from "react";
import { useTranslation } from "react-i18next";
import { CustomSelect } from "../../components/CustomSelect";
import { formatEstimateLine } from "../../lib/generation/estimate";
import { GenerationSettingsCallout } from "./GenerationSettingsCallout";
import { bookLanguageOptions } from "./generationTexts";
import {
  addCustomChapter,
  addKeyFile,
  deleteChapter,
  moveChapter,
  removeKeyFile,
  setBookLanguage,
  setBookSummary,
  setBookTitle,
  updateChapter,
  type EditableDraft,
} from "./outlineEdits";
import styles from "./panels.module.css";

interface OutlineEditorProps<D extends EditableDraft> {
  draft: D;
  saving: boolean;
  onChange: (draft: D) => void;
  onConfirm: () => void;
  onDiscard: () => void;
}

/** Edits a draft outline in memory; nothing is stored before the user confirms. */
export function OutlineEditor<D extends EditableDraft>({ draft, saving, onChange, onConfirm, onDiscard }: OutlineEditorProps<D>) {
  const { t, i18n } = useTranslation();
  const [keyFileInputs, setKeyFileInputs] = useState<Record<string, string>>({});
  const { meta, outline, glossary } = draft;
  const chapters = outline.chapters;
  const orderBadge = (order: number) => t("outlineEditor.chapterOrderBadge", { defaultValue: "第 {{order}} 章", order });
  const depth = meta.depthMode || "standard";
  const strategy = meta.tokenStrategy || "unlimited";

  const addFile = (chapterId: string) => {
    const next = addKeyFile(draft, chapterId, keyFileInputs[chapterId] ?? "");
    if (next === draft) return;
    onChange(next);
    setKeyFileInputs((inputs) => ({ ...inputs, [chapterId]: "" }));
  };

  return (
    <section className={`outline-editor ${styles.panel}`} data-testid="outline-editor">
      <header className={styles.panelHeader}>
        <span className={styles.eyebrow}>{t("outlineEditor.eyebrow", "大纲编辑")}</span>
      </header>
      <div className={styles.titleRow}>
        <input
          className={styles.titleInput}
          value={outline.bookTitle}
          placeholder={t("outlineEditor.bookTitlePlaceholder", "书名")}
          aria-label={t("outlineEditor.bookTitlePlaceholder", "书名")}
          disabled={saving}
          onChange={(event) => onChange(setBookTitle(draft, event.target.value))}
          data-testid="outline-book-title"
        />
        <CustomSelect value={meta.bookLanguage || "zh-CN"} options={bookLanguageOptions()} disabled={saving} onChange={(value) => onChange(setBookLanguage(draft, value))} />
      </div>
      <GenerationSettingsCallout
        depthMode={depth}
        readerProfile={meta.readerProfile || "experienced"}
        bookLanguage={meta.bookLanguage || "zh-CN"}
        tokenStrategy={strategy}
        estimateLine={formatEstimateLine(outline, depth, strategy, i18n.language)}
        footerNote={t("outlineEditor.generationFooterNote", "")}
      />
      <label className={styles.field}>
        <span>{t("outlineEditor.bookSummaryLabel", "全书简介")}</span>
        <textarea
          rows={3}
          value={outline.summary}
          placeholder={t("outlineEditor.bookSummaryPlaceholder", "")}
          disabled={saving}
          onChange={(event) => onChange(setBookSummary(draft, event.target.value))}
        />
      </label>
      <ol className={styles.chapterList}>
        {chapters.map((chapter, index) => (
          <li key={chapter.id} className={`outline-chapter ${styles.chapter}`} data-chapter-id={chapter.id}>
            <div className={styles.chapterHead}>
              <span className="badge">{orderBadge(chapter.order)}</span>
              <input
                className={styles.chapterTitle}
                value={chapter.title}
                placeholder={t("outlineEditor.titlePlaceholder", "章节标题")}
                aria-label={t("outlineEditor.titlePlaceholder", "章节标题")}
                disabled={saving}
                onChange={(event) => onChange(updateChapter(draft, chapter.id, { title: event.target.value }))}
              />
              <button type="button" className="secondary-button compact" title={t("outlineEditor.moveUpTitle", "")} disabled={saving || index === 0} onClick={() => onChange(moveChapter(draft, chapter.id, -1))}>
                {t("outlineEditor.moveUp", "上移")}
              </button>
              <button type="button" className="secondary-button compact" title={t("outlineEditor.moveDownTitle", "")} disabled={saving || index === chapters.length - 1} onClick={() => onChange(moveChapter(draft, chapter.id, 1))}>
                {t("outlineEditor.moveDown", "下移")}
              </button>
              <button type="button" className="secondary-button compact" title={t("outlineEditor.deleteChapterTitle", "")} disabled={saving || chapters.length <= 1} onClick={() => onChange(deleteChapter(draft, chapter.id))}>
                {t("outlineEditor.deleteChapter", "删除")}
              </button>
            </div>
            <label className={styles.field}>
              <span>{t("outlineEditor.corePoints", "核心要点")}</span>
              <textarea
                rows={2}
                value={chapter.summary}
                placeholder={t("outlineEditor.summaryPlaceholder", "")}
                disabled={saving}
                onChange={(event) => onChange(updateChapter(draft, chapter.id, { summary: event.target.value }))}
              />
            </label>
            <div className={styles.keyFiles}>
              <span className="muted">{t("outlineEditor.keyFilesLabel", "关键文件")}</span>
              {chapter.keyFiles.length === 0 && <span className="muted">{t("outlineEditor.noKeyFiles", "")}</span>}
              {chapter.keyFiles.map((file) => (
                <span key={file} className={`pill ${styles.fileTag}`}>
                  <code>{file}</code>
                  <button type="button" aria-label={`${t("outlineEditor.removeKeyFile", "移除")} ${file}`} disabled={saving} onClick={() => onChange(removeKeyFile(draft, chapter.id, file))}>
                    ✕
                  </button>
                </span>
              ))}
              <input
                className={styles.keyFileInput}
                value={keyFileInputs[chapter.id] ?? ""}
                placeholder={t("outlineEditor.addKeyFilePlaceholder", "")}
                aria-label={t("outlineEditor.addKeyFilePlaceholder", "")}
                disabled={saving}
                onChange={(event) => setKeyFileInputs((inputs) => ({ ...inputs, [chapter.id]: event.target.value }))}
                onKeyDown={(event) => {
                  if (event.key === "Enter") {
                    event.preventDefault();
                    addFile(chapter.id);
                  }
                }}
              />
              <button type="button" className="secondary-button compact" disabled={saving} onClick={() => addFile(chapter.id)}>
                {t("outlineEditor.addFileBtn", "添加")}
              </button>
            </div>
          </li>
        ))}
      </ol>
      <button type="button" className="secondary-button" disabled={saving} onClick={() => onChange(addCustomChapter(draft, orderBadge))} data-testid="outline-add-chapter">
        {t("outlineEditor.addChapterBtn", "➕ 新增自定义章节")}
      </button>
      {glossary.terms.length > 0 && (
        <div className={styles.glossary}>
          <strong>{t("outlineEditor.glossaryTitle", { defaultValue: "术语表 ({{count}})", count: glossary.terms.length })}</strong>
          <ul>
            {glossary.terms.slice(0, 8).map((term) => (
              <li key={term.term}>
                <span>
                  <strong>{term.term}</strong> — {term.definition}
                </span>
                <span className="muted">{term.plainExplanation}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      <div className={styles.actions}>
        <button type="button" className="primary-button" disabled={saving} onClick={onConfirm} data-testid="outline-confirm">
          {saving ? t("outlineEditor.savingOutline", "保存中...") : t("outlineEditor.confirmAndWrite", "确认大纲并进入撰写")}
        </button>
        <button type="button" className="secondary-button" disabled={saving} onClick={onDiscard}>
          {t("outlineEditor.discardOutline", "放弃大纲")}
        </button>
      </div>
    </section>
  );
}
