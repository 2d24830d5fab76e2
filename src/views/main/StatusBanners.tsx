import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { showText, type LiveText } from "../../i18n/liveText";

/**
 * The view's error and success banners; each shows only when its text is set. `noticeAction` is a
 * control the notice's text invites the user to use, shown after it.
 */
export function StatusBanners({ error, notice, noticeAction }: { error?: LiveText | null; notice?: LiveText | null; noticeAction?: ReactNode }) {
  // Translated here rather than when raised, so a banner follows a change of language.
  const { t } = useTranslation();
  const errorText = showText(t, error);
  const noticeText = showText(t, notice);
  return (
    <>
      {errorText && (
        <div className="error-banner" role="alert">
          {errorText}
        </div>
      )}
      {noticeText && (
        <div className="success-banner" role="status">
          {noticeText}
          {noticeAction ? <> {noticeAction}</> : null}
        </div>
      )}
    </>
  );
}
