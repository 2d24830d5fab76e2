import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";

const STATUS_FALLBACKS: Record<string, string> = {
  draft: "草稿",
  generating: "生成中",
  completed: "已完成",
  failed: "失败",
  cancelled: "已取消",
};

/** The label of a book status; an unknown status is shown as it is. */
export function bookStatusLabel(t: TFunction, status: string): string {
  const fallback = STATUS_FALLBACKS[status];
  return fallback === undefined ? status : t(`common.status.${status}`, fallback);
}

/** The book's data version, shown only from version 2 on. */
export function BookVersionTag({ version }: { version: number | null | undefined }) {
  const { t } = useTranslation();
  if (typeof version !== "number" || version <= 1) return null;
  return (
    <span
      className="book-data-version-tag badge"
      title={t("book.versionTitle", "书籍本地数据版本：重新生成大纲或增量更新后会递增，用于区分不同代的大纲与章节（不是 App 版本号）。")}
    >
      {t("book.versionTag", { defaultValue: "书籍版本 {{version}}", version })}
    </span>
  );
}
