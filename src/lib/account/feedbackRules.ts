// The feedback form's limits and its cooldown, including the wait a refusing service asks for.

const FEEDBACK_CATEGORIES = ["bug", "feature", "book_quality", "billing", "other"] as const;
export type FeedbackCategory = (typeof FEEDBACK_CATEGORIES)[number];

export const TITLE_MAX = 80;
export const BODY_MAX = 4000;
export const CONTACT_MAX = 50;
export const TITLE_MIN = 4;
export const BODY_MIN = 10;
export const COOLDOWN_AFTER_SUCCESS_S = 60;

type FeedbackProblem = "titleTooShort" | "bodyTooShort";

export function checkFeedback(title: string, body: string): FeedbackProblem | null {
  if (title.trim().length < TITLE_MIN) return "titleTooShort";
  if (body.trim().length < BODY_MIN) return "bodyTooShort";
  return null;
}

/**
 * The seconds a refusal asks the user to wait ("请等待 30 秒", "please wait 45s"), or null when the
 * text asks for no wait.
 */
export function cooldownFromError(text: string): number | null {
  const match = /(?:请等待|wait)\D*?(\d+)\s*(?:秒|s)/i.exec(text);
  if (!match) return null;
  const seconds = Number.parseInt(match[1]!, 10);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}
