// Phone numbers, e-mail addresses and verification codes as users type them: full-width digits,
// country prefixes, blanks and dashes are accepted and reduced to what the account service expects.

export type IdentifierKind = "phone" | "email";

const FULL_WIDTH_DIGIT = /[\uFF10-\uFF19]/g;

function asciiDigits(text: string): string {
  return text.replace(FULL_WIDTH_DIGIT, (digit) => String.fromCharCode(digit.charCodeAt(0) - 0xff10 + 0x30));
}

export function normalizeAccountIdentifier(identifier: string, kind?: IdentifierKind): string {
  if (!identifier) return "";
  const trimmed = identifier.trim();
  if (kind === "email" || (kind === undefined && trimmed.includes("@"))) return trimmed.toLowerCase();
  let digits = asciiDigits(trimmed).replace(/\D/g, "");
  if (digits.startsWith("0086")) digits = digits.slice(4);
  else if (digits.startsWith("86")) digits = digits.slice(2);
  if (digits.length === 12 && digits.startsWith("01")) digits = digits.slice(1);
  return digits === "" ? trimmed : digits;
}

export function normalizeVerificationCode(code: string): string {
  return asciiDigits(code ?? "").replace(/\D/g, "").slice(0, 6);
}

/** The kind a reset or sign-in identifier names: an at sign means e-mail. */
export function identifierKindOf(identifier: string): IdentifierKind {
  return identifier.includes("@") ? "email" : "phone";
}

export type IdentifierProblem =
  | { code: "empty" }
  | { code: "phoneLength"; length: number }
  | { code: "phonePrefix" }
  | { code: "emailFormat" };

/** The first problem of a normalised identifier, or null when it may be sent. */
export function checkIdentifier(normalized: string, kind: IdentifierKind): IdentifierProblem | null {
  if (normalized === "") return { code: "empty" };
  if (kind === "phone") {
    if (!/^\d{11}$/.test(normalized)) return { code: "phoneLength", length: normalized.replace(/\D/g, "").length || normalized.length };
    if (!normalized.startsWith("1")) return { code: "phonePrefix" };
    return null;
  }
  if (!normalized.includes("@") || !normalized.includes(".")) return { code: "emailFormat" };
  return null;
}
