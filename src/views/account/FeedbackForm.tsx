import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  BODY_MAX,
  BODY_MIN,
  checkFeedback,
  CONTACT_MAX,
  COOLDOWN_AFTER_SUCCESS_S,
  cooldownFromError,
  TITLE_MAX,
  TITLE_MIN,
  type FeedbackCategory,
} from "../../lib/account";
import { CustomSelect } from "../../components/CustomSelect";
import { failureText, feedbackSubmit, formatInvokeError } from "../../lib/backendClient";
import { styles } from "./styles";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

const CATEGORY_KEYS: Record<FeedbackCategory, string> = {
  bug: "feedbackForm.catBug",
  feature: "feedbackForm.catFeature",
  book_quality: "feedbackForm.catQuality",
  billing: "feedback.catBilling",
  other: "feedbackForm.catOther",
};

export function FeedbackForm() {
  const { t, i18n } = useTranslation();
  const [category, setCategory] = useState<FeedbackCategory>("bug");
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const [contact, setContact] = useState("");
  const [attachLogs, setAttachLogs] = useState(false);
  const [sending, setSending] = useState(false);
  const [cooldown, setCooldown] = useState(0);
  const [message, setMessage] = useState<LiveText | null>(null);
  const [error, setError] = useState<LiveText | null>(null);

  useEffect(() => {
    if (cooldown <= 0) return;
    const timer = window.setTimeout(() => setCooldown((value) => Math.max(0, value - 1)), 1000);
    return () => window.clearTimeout(timer);
  }, [cooldown]);

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (sending || cooldown > 0) return;
    setMessage(null);
    setError(null);
    const problem = checkFeedback(title, body);
    if (problem === "titleTooShort") return setError(liveText("feedbackForm.titleTooShort"));
    if (problem === "bodyTooShort") return setError(liveText("feedbackForm.bodyTooShort"));
    setSending(true);
    try {
      const trimmedContact = contact.trim();
      await feedbackSubmit({
        category,
        title: title.trim(),
        body: body.trim(),
        contact: trimmedContact === "" ? undefined : trimmedContact,
        attachLogs,
      });
      setTitle("");
      setBody("");
      setMessage(liveText("feedbackForm.success"));
      setCooldown(COOLDOWN_AFTER_SUCCESS_S);
    } catch (cause) {
      const text = formatInvokeError(cause);
      setError(failureText(cause, i18n.language));
      const wait = cooldownFromError(text);
      if (wait !== null) setCooldown(wait);
    } finally {
      setSending(false);
    }
  }

  const label = sending ? t("feedbackForm.submitting") : cooldown > 0 ? t("feedbackForm.submitCooldown", { seconds: cooldown }) : t("feedback.submitBtn");

  return (
    <form className={styles.panel} onSubmit={(event) => void submit(event)} data-testid="feedback-form" noValidate>
      <h3>{t("feedbackForm.title")}</h3>
      <div className={styles.field} data-testid="feedback-category">
        <CustomSelect
          label={t("feedback.category")}
          value={category}
          options={(Object.keys(CATEGORY_KEYS) as FeedbackCategory[]).map((key) => ({ value: key, label: t(CATEGORY_KEYS[key]) }))}
          onChange={(value) => setCategory(value as FeedbackCategory)}
        />
      </div>
      <label className={styles.field}>
        <span className={styles.rowHeader}>
          <span>{t("feedback.fieldTitle")}</span>
          <small className={styles.muted} data-testid="feedback-title-count">{title.trim().length}/{TITLE_MIN}</small>
        </span>
        <input value={title} maxLength={TITLE_MAX} placeholder={t("feedback.titlePlaceholder")} onChange={(event) => setTitle(event.target.value)} data-testid="feedback-title" />
      </label>
      <label className={styles.field}>
        <span className={styles.rowHeader}>
          <span>{t("feedback.fieldDetails")}</span>
          <small className={styles.muted} data-testid="feedback-body-count">{body.length}/{BODY_MIN}</small>
        </span>
        <textarea value={body} maxLength={BODY_MAX} rows={6} placeholder={t("feedback.detailsPlaceholder")} onChange={(event) => setBody(event.target.value)} data-testid="feedback-body" />
      </label>
      <label className={styles.field}>
        <span>{t("feedback.contact")}</span>
        <input value={contact} maxLength={CONTACT_MAX} placeholder={t("feedback.contactPlaceholder")} onChange={(event) => setContact(event.target.value)} data-testid="feedback-contact" />
      </label>
      <label className={styles.checkbox}>
        <input type="checkbox" checked={attachLogs} onChange={(event) => setAttachLogs(event.target.checked)} data-testid="feedback-attach" />
        <span>{t("feedbackForm.attachLogs")}</span>
      </label>
      {message && <div className={styles.successBanner} role="status" data-testid="feedback-message">{showText(t, message)}</div>}
      {error && <div className={styles.errorBanner} role="alert" data-testid="feedback-error">{showText(t, error)}</div>}
      <button type="submit" className={styles.primaryButton} disabled={sending || cooldown > 0} data-testid="feedback-submit">
        {label}
      </button>
    </form>
  );
}
