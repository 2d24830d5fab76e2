// The last saved chapter in the workspace's preview. A saved chapter carries no validation of its
// own, so its citations are checked against the source tree here: the preview's counts are the
// back end's, the same the reader links and the knowledge index records.

import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { ChapterPreview, type PreviewFactCheck } from "../../components";
import { failureText } from "../../lib/backendClient";
import { chapterFactsRead } from "../../lib/query";
import type { LoadedChapter } from "../../types";
import { showText } from "../../i18n/liveText";

const NOTHING_CHECKED = { valid: [], invalid: [] };

export function SavedChapterPreview({ sourcePath, chapter }: { sourcePath: string; chapter: Pick<LoadedChapter, "id" | "order" | "title" | "content"> }) {
  const { t, i18n } = useTranslation();
  const check = useQuery({ ...chapterFactsRead(sourcePath, chapter.content, i18n.language), enabled: sourcePath !== "" });
  let factCheck: PreviewFactCheck | undefined;
  if (sourcePath === "") factCheck = { state: "failed", detail: t("credibility.noSource", "无法抽查：这本书没有可读取的源码目录，未做任何比对。") };
  else if (check.error) factCheck = { state: "failed", detail: showText(t, failureText(check.error, i18n.language)) };
  else if (!check.data) factCheck = { state: "checking" };
  return (
    <ChapterPreview
      sourcePath={sourcePath}
      chapter={{ chapterId: chapter.id, order: chapter.order, title: chapter.title, content: chapter.content, factValidation: check.data ?? NOTHING_CHECKED }}
      factCheck={factCheck}
    />
  );
}
