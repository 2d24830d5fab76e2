// What the account panel shows of the service's user record, and what the unbind rule reads.

import type { AccountState } from "../../types";

type UserRecord = Record<string, unknown>;

function firstText(user: UserRecord | null, keys: string[]): string {
  if (!user) return "";
  for (const key of keys) {
    const value = user[key];
    if (typeof value === "string" && value.trim() !== "") return value;
  }
  return "";
}

interface ContactView {
  phone: string;
  email: string;
  phoneBound: boolean;
  emailBound: boolean;
  hasPassword: boolean;
}

export function contactsOf(state: AccountState | null): ContactView {
  const user = (state?.user ?? null) as UserRecord | null;
  const phone = firstText(user, ["phone_masked", "phone", "phone_raw_hint"]);
  const email = firstText(user, ["email_masked", "email", "email_raw_hint"]);
  const flag = (key: string, fallback: boolean) => (user && typeof user[key] === "boolean" ? (user[key] as boolean) : fallback);
  return {
    phone,
    email,
    phoneBound: flag("has_phone", phone !== ""),
    emailBound: flag("has_email", email !== ""),
    hasPassword: flag("has_password", false),
  };
}
