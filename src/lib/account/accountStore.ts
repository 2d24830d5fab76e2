// The account panel's flows as a small store: sign-in by code, password or GitHub, sending codes
// (through the captcha unless a local development service answers), setting and resetting the
// password, binding and unbinding a contact, deleting the account, signing out and switching the
// service address. The view binds fields and buttons to it; the store talks to the back end through
// the commands it is given and rereads the account after every change, telling the other windows.
//
// Texts are kept as catalogue entries (or a service's own words) and translated where shown.

import { liveText, type LiveText } from "../text/liveText";
import { textIn } from "../text/textIn";
import {
  accountBind,
  accountDeleteAccount,
  accountLoginPassword,
  accountLogout,
  accountResetPassword,
  accountSendCode,
  accountSetApiBase,
  accountSetPassword,
  accountUnbindIdentifier,
  accountVerifyCode,
  backendErrorCode,
  failureText,
} from "../backend";
import { createLatestGate } from "../async";
import { isLocalAccountService, LOCAL_DEV_API_BASE, PUBLIC_ACCOUNT_API_BASE } from "../reporting/addresses";
import type { AccountServiceReply, AccountState } from "../../types";
import { contactsOf } from "./contacts";
import { DEV_TEST_CODE, devCodeAllowed } from "./devCode";
import type { GithubSignInHandle } from "./githubSignIn";
import {
  checkIdentifier,
  identifierKindOf,
  normalizeAccountIdentifier,
  normalizeVerificationCode,
  type IdentifierKind,
  type IdentifierProblem,
} from "./identifiers";

export type AccountMode = "code" | "password" | "reset";
/** Which form a requested code is for; a development code fills that form's code field. */
export type CodeTarget = "code" | "reset" | "bind";

/** The words a Simplified Chinese user types to confirm deleting the account (the catalogue's reference). */
export const DELETE_KEYWORD = "我确认注销账号";

/** The words the user types to confirm deleting the account, in the interface language. */
export function deleteKeywordIn(language: string | undefined): string {
  return textIn(language ?? "zh-CN", "account.deleteConfirmKeyword", DELETE_KEYWORD);
}
export const MIN_PASSWORD_LENGTH = 6;

export interface AccountFields {
  identifier: string;
  code: string;
  password: string;
  resetIdentifier: string;
  resetCode: string;
  newPassword: string;
  confirmPassword: string;
  oldPassword: string;
  bindTarget: string;
  bindCode: string;
  deleteText: string;
}

export interface PendingCaptcha {
  identifier: string;
  kind: IdentifierKind;
  target: CodeTarget;
}

export interface AccountSnapshot {
  mode: AccountMode;
  /** The kind of identifier the code sign-in takes. */
  kind: IdentifierKind;
  fields: AccountFields;
  /** A request to the account service is in flight; a second one is refused meanwhile. */
  busy: boolean;
  message: LiveText | null;
  error: LiveText | null;
  /** A code waits for the captcha to be solved. */
  captchaFor: PendingCaptcha | null;
  githubWaiting: boolean;
  deleteOpen: boolean;
  passwordFormOpen: boolean;
}

export interface AccountCommands {
  sendCode: typeof accountSendCode;
  verifyCode: typeof accountVerifyCode;
  loginPassword: typeof accountLoginPassword;
  resetPassword: typeof accountResetPassword;
  setPassword: typeof accountSetPassword;
  bind: typeof accountBind;
  unbind: typeof accountUnbindIdentifier;
  deleteAccount: typeof accountDeleteAccount;
  logout: typeof accountLogout;
  setApiBase: typeof accountSetApiBase;
}

export interface AccountStoreDeps {
  commands: AccountCommands;
  /** The account as last read (null until the first read answers). */
  currentState(): AccountState | null;
  /** Reads the account afresh; its answer becomes the current state. */
  readState(): Promise<unknown>;
  /** Tells the other windows that the account changed. */
  broadcastAccountChanged(): unknown;
  /** Asks the user a yes-or-no question. */
  confirm(question: LiveText): Promise<boolean>;
  /** Starts a GitHub sign-in against the service at `apiBase`. */
  startGithub(apiBase: string): GithubSignInHandle;
  /** How a failure reads, in the language the panel shows. */
  formatError(cause: unknown, language: string | undefined): LiveText;
  /** The development service's fixed code; null in release builds. */
  devTestCode: string | null;
}

export interface AccountStore {
  getSnapshot(): AccountSnapshot;
  subscribe(listener: () => void): () => void;
  setField(name: keyof AccountFields, value: string): void;
  setMode(mode: AccountMode): void;
  setKind(kind: IdentifierKind): void;
  /**
   * Follows the interface language: a phone number is the default identifier only in Chinese, and
   * the deletion is confirmed with the words of the language shown.
   */
  languageChanged(language: string | undefined): void;
  /** From the password sign-in to the reset form, taking the typed identifier along. */
  goToReset(): void;
  setPasswordFormOpen(open: boolean): void;
  setDeleteOpen(open: boolean): void;
  /** Shows why the account could not be read. */
  showReadFailure(cause: unknown): void;
  requestCode(target: CodeTarget): void;
  captchaSolved(token: string): Promise<void>;
  closeCaptcha(): void;
  codeSignIn(): Promise<void>;
  passwordSignIn(): Promise<void>;
  resetPassword(): Promise<void>;
  changePassword(): Promise<void>;
  bind(): Promise<void>;
  unbind(which: IdentifierKind): Promise<void>;
  deleteAccount(): Promise<void>;
  signOut(): Promise<void>;
  githubSignIn(): Promise<void>;
  cancelGithub(): void;
  switchService(): Promise<void>;
  /** Stops a GitHub wait; nothing of it lands afterwards. */
  dispose(): void;
}

const EMPTY_FIELDS: AccountFields = {
  identifier: "",
  code: "",
  password: "",
  resetIdentifier: "",
  resetCode: "",
  newPassword: "",
  confirmPassword: "",
  oldPassword: "",
  bindTarget: "",
  bindCode: "",
  deleteText: "",
};

const DEFAULT_COMMANDS: AccountCommands = {
  sendCode: accountSendCode,
  verifyCode: accountVerifyCode,
  loginPassword: accountLoginPassword,
  resetPassword: accountResetPassword,
  setPassword: accountSetPassword,
  bind: accountBind,
  unbind: accountUnbindIdentifier,
  deleteAccount: accountDeleteAccount,
  logout: accountLogout,
  setApiBase: accountSetApiBase,
};

export function isChineseLanguage(language: string | undefined): boolean {
  return (language ?? "").toLowerCase().startsWith("zh");
}

export function identifierProblemText(problem: IdentifierProblem): LiveText {
  switch (problem.code) {
    case "empty":
      return liveText("accountPanel.enterIdentifier");
    case "phoneLength":
      return liveText("accountPanel.phoneLength", { len: problem.length });
    case "phonePrefix":
      return liveText("accountPanel.phonePrefix");
    case "emailFormat":
      return liveText("accountPanel.emailFormat");
  }
}

function hasToken(reply: AccountServiceReply | undefined): boolean {
  return !!reply && typeof reply.access_token === "string" && reply.access_token !== "";
}

/** The service's own message when it sent one, else the catalogue's. */
function replyMessage(reply: AccountServiceReply, fallbackKey: string): LiveText {
  return typeof reply.message === "string" && reply.message ? reply.message : liveText(fallbackKey);
}

type Required = "currentState" | "readState" | "confirm" | "startGithub";

export function createAccountStore(
  deps: Partial<Omit<AccountStoreDeps, Required>> & Pick<AccountStoreDeps, Required> & { language?: string },
): AccountStore {
  const commands = deps.commands ?? DEFAULT_COMMANDS;
  const formatError = deps.formatError ?? failureText;
  const broadcast = deps.broadcastAccountChanged ?? (() => undefined);
  const testCode = deps.devTestCode === undefined ? DEV_TEST_CODE : deps.devTestCode;
  let language = deps.language;
  let snapshot: AccountSnapshot = {
    mode: "code",
    kind: isChineseLanguage(deps.language) ? "phone" : "email",
    fields: EMPTY_FIELDS,
    busy: false,
    message: null,
    error: null,
    captchaFor: null,
    githubWaiting: false,
    deleteOpen: false,
    passwordFormOpen: false,
  };
  const listeners = new Set<() => void>();
  let github: GithubSignInHandle | null = null;
  // A GitHub sign-in that was cancelled, replaced or left behind must not touch the panel.
  const githubGate = createLatestGate();

  const update = (next: Partial<AccountSnapshot>) => {
    snapshot = { ...snapshot, ...next };
    for (const listener of [...listeners]) listener();
  };
  const setFields = (next: Partial<AccountFields>) => update({ fields: { ...snapshot.fields, ...next } });
  const fail = (error: LiveText) => update({ error });
  const clearBanners = () => update({ message: null, error: null });

  /** Rereads the account after an action and tells the other windows; a failed read keeps the last state. */
  async function reload() {
    try {
      await deps.readState();
      broadcast();
    } catch {
      // the last state stays on screen
    }
  }

  /**
   * Ends a session the service no longer honours: the local tokens go, the account is read again
   * (signed out) and the other windows hear of it.
   */
  async function endRefusedSession() {
    try {
      await commands.logout();
    } catch {
      // the tokens are gone or the state says why not; the read below shows which
    }
    await reload();
  }

  /**
   * Runs one request with the busy flag; a failure becomes the error banner and answers undefined.
   * A signed-in request the service refuses as unauthorised signs the account out.
   */
  async function run<T>(work: () => Promise<T>): Promise<T | undefined> {
    update({ busy: true, error: null });
    try {
      return await work();
    } catch (cause) {
      if (backendErrorCode(cause) === "unauthorised" && deps.currentState()?.loggedIn) {
        await endRefusedSession();
        update({ error: liveText("accountPanel.sessionEnded"), message: null, deleteOpen: false, passwordFormOpen: false });
      } else {
        update({ error: formatError(cause, language) });
      }
      return undefined;
    } finally {
      update({ busy: false });
    }
  }

  async function sendCode(pending: PendingCaptcha, captchaToken?: string) {
    if (snapshot.busy) return;
    const normalized = normalizeAccountIdentifier(pending.identifier, pending.kind);
    const problem = checkIdentifier(normalized, pending.kind);
    if (problem) return fail(identifierProblemText(problem));
    const reply = await run(() => commands.sendCode(normalized, pending.kind, captchaToken));
    if (!reply) return;
    const devCode = typeof reply.dev_code === "string" && reply.dev_code !== "" ? normalizeVerificationCode(reply.dev_code) : "";
    if (!devCode) return update({ message: liveText("accountPanel.codeSent") });
    update({ message: liveText("accountPanel.devCode", { code: devCode }) });
    if (pending.target === "code") setFields({ code: devCode });
    if (pending.target === "reset") setFields({ resetCode: devCode });
    if (pending.target === "bind" || snapshot.fields.bindTarget.trim() !== "") setFields({ bindCode: devCode });
  }

  function passwordProblem(requireOld: boolean): LiveText | null {
    const { oldPassword, newPassword, confirmPassword } = snapshot.fields;
    if (requireOld && oldPassword === "") return liveText("accountPanel.enterOldPassword");
    if (newPassword.length < MIN_PASSWORD_LENGTH) return liveText("accountPanel.passwordTooShort");
    if (newPassword !== confirmPassword) return liveText("accountPanel.passwordMismatch");
    return null;
  }

  /** A sign-in request whose answer must carry a session; the sign-in message goes when it fails. */
  async function signIn(request: () => Promise<AccountServiceReply>): Promise<boolean> {
    const reply = await run(request);
    if (reply && !hasToken(reply)) update({ error: liveText("accountPanel.noCredentials") });
    if (!hasToken(reply)) {
      update({ message: null });
      return false;
    }
    return true;
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    setField: (name, value) => setFields({ [name]: value }),
    setMode: (mode) => update({ mode }),
    setKind: (kind) => update({ kind }),
    languageChanged(next) {
      language = next;
      if (!isChineseLanguage(next) && snapshot.kind === "phone") update({ kind: "email" });
    },
    goToReset() {
      setFields({ resetIdentifier: snapshot.fields.identifier });
      update({ mode: "reset" });
    },
    setPasswordFormOpen: (open) => update({ passwordFormOpen: open }),
    setDeleteOpen(open) {
      update({ deleteOpen: open });
      if (!open) setFields({ deleteText: "" });
    },
    showReadFailure: (cause) => fail(formatError(cause, language)),

    requestCode(target) {
      clearBanners();
      const { fields } = snapshot;
      const raw = target === "code" ? fields.identifier : target === "reset" ? fields.resetIdentifier : fields.bindTarget;
      const kind: IdentifierKind = target === "code" ? snapshot.kind : identifierKindOf(raw);
      const normalized = normalizeAccountIdentifier(raw, kind);
      // The identifier as the service will see it is written back into its field.
      if (target === "code" && normalized !== fields.identifier) setFields({ identifier: normalized });
      if (target === "reset" && normalized !== fields.resetIdentifier) setFields({ resetIdentifier: normalized });
      const problem = checkIdentifier(normalized, kind);
      if (problem) return fail(identifierProblemText(problem));
      const state = deps.currentState();
      const pending = { identifier: normalized, kind, target };
      // A local development service sends codes without a captcha.
      if (state && state.devMode && isLocalAccountService(state.apiBase)) {
        void sendCode(pending);
        return;
      }
      update({ captchaFor: pending });
    },

    async captchaSolved(token) {
      const pending = snapshot.captchaFor;
      update({ captchaFor: null });
      if (pending) await sendCode(pending, token);
    },
    closeCaptcha: () => update({ captchaFor: null }),

    async codeSignIn() {
      if (snapshot.busy) return;
      clearBanners();
      const target = normalizeAccountIdentifier(snapshot.fields.identifier, snapshot.kind);
      let typed = normalizeVerificationCode(snapshot.fields.code);
      const allowed = devCodeAllowed(deps.currentState(), testCode);
      if (typed === "" && allowed && testCode) typed = testCode;
      if (target === "") return fail(liveText("accountPanel.enterIdentifier"));
      if (typed === "") return fail(liveText("accountPanel.enterCode"));
      // The development code is never sent to a service that is not a local development one.
      if (testCode !== null && typed === testCode && !allowed) return fail(liveText("accountPanel.officialNeedsRealCode"));
      update({ message: liveText("accountPanel.signingIn", { target }) });
      if (!(await signIn(() => commands.verifyCode(target, typed)))) return;
      await reload();
      setFields({ code: "" });
      update({ message: liveText("accountPanel.signedInCode") });
    },

    async passwordSignIn() {
      if (snapshot.busy) return;
      clearBanners();
      const target = snapshot.fields.identifier.trim();
      const password = snapshot.fields.password;
      if (target === "") return fail(liveText("accountPanel.enterIdentifier"));
      if (password === "") return fail(liveText("accountPanel.enterPassword"));
      update({ message: liveText("accountPanel.verifyingPassword", { target }) });
      if (!(await signIn(() => commands.loginPassword(target, password)))) return;
      setFields({ password: "" });
      await reload();
      update({ message: liveText("accountPanel.signedInPassword") });
    },

    async resetPassword() {
      if (snapshot.busy) return;
      clearBanners();
      const target = snapshot.fields.resetIdentifier.trim();
      if (target === "") return fail(liveText("accountPanel.enterBoundIdentifier"));
      const typed = normalizeVerificationCode(snapshot.fields.resetCode);
      if (typed === "") return fail(liveText("accountPanel.enterReceivedCode"));
      const problem = passwordProblem(false);
      if (problem) return fail(problem);
      const newPassword = snapshot.fields.newPassword;
      const normalized = normalizeAccountIdentifier(target, identifierKindOf(target));
      const reply = await run(() => commands.resetPassword(normalized, typed, newPassword));
      if (!reply) return;
      // The password sign-in is filled in with the new password, ready to press.
      setFields({ identifier: target, password: newPassword, resetCode: "", newPassword: "", confirmPassword: "" });
      update({ message: replyMessage(reply, "accountPanel.resetDone"), mode: "password" });
    },

    async changePassword() {
      if (snapshot.busy) return;
      clearBanners();
      const hasPassword = contactsOf(deps.currentState()).hasPassword;
      const problem = passwordProblem(hasPassword);
      if (problem) return fail(problem);
      const { newPassword, oldPassword } = snapshot.fields;
      const reply = await run(() => commands.setPassword(newPassword, hasPassword ? oldPassword : undefined));
      if (!reply) return;
      update({ message: replyMessage(reply, "accountPanel.passwordUpdated"), passwordFormOpen: false });
      setFields({ oldPassword: "", newPassword: "", confirmPassword: "" });
      await reload();
    },

    async unbind(which) {
      if (snapshot.busy) return;
      clearBanners();
      const contacts = contactsOf(deps.currentState());
      if (!contacts.phoneBound || !contacts.emailBound) return fail(liveText("accountPanel.keepOneContact"));
      const target = which === "phone" ? liveText("account.phoneTarget") : liveText("account.emailTarget");
      if (!(await deps.confirm(liveText("accountPanel.confirmUnbind", { target })))) return;
      const reply = await run(() => commands.unbind(which));
      if (!reply) return;
      update({ message: liveText("accountPanel.unbound", { target }) });
      await reload();
    },

    async bind() {
      if (snapshot.busy) return;
      clearBanners();
      const { bindTarget, bindCode } = snapshot.fields;
      if (bindTarget.trim() === "") return fail(liveText("accountPanel.enterBindTarget"));
      const typed = normalizeVerificationCode(bindCode);
      if (typed === "") return fail(liveText("account.enterCode"));
      const target = normalizeAccountIdentifier(bindTarget, identifierKindOf(bindTarget));
      const reply = await run(() => commands.bind(target, typed));
      if (!reply) return;
      update({ message: liveText("accountPanel.bindDone") });
      setFields({ bindTarget: "", bindCode: "" });
      await reload();
    },

    async deleteAccount() {
      if (snapshot.busy) return;
      // The confirmation words guard the request here too, not only the button.
      if (snapshot.fields.deleteText.trim() !== deleteKeywordIn(language)) return;
      update({ message: null });
      const reply = await run(() => commands.deleteAccount());
      if (!reply) return;
      update({ deleteOpen: false, message: replyMessage(reply, "account.accountDeleted") });
      setFields({ deleteText: "" });
      await reload();
    },

    async signOut() {
      try {
        await commands.logout();
      } catch {
        // the state is read again whatever the service said
      }
      update({ message: null });
      await reload();
    },

    async githubSignIn() {
      const state = deps.currentState();
      if (!state) return;
      update({ error: null, message: liveText("accountPanel.githubOpening") });
      github?.cancel();
      const ticket = githubGate.begin();
      const handle = deps.startGithub(state.apiBase);
      github = handle;
      const opened = await handle.opened;
      if (!githubGate.isCurrent(ticket)) return;
      if (opened.ok) update({ message: liveText("accountPanel.githubOpened"), githubWaiting: true });
      const outcome = await handle.outcome;
      if (!githubGate.isCurrent(ticket)) return;
      github = null;
      update({ githubWaiting: false });
      if (outcome.kind === "signedIn") {
        await reload();
        update({ message: liveText("accountPanel.githubWelcome", { nickname: outcome.nickname }) });
      } else if (outcome.kind === "failed") {
        update({ message: null, error: outcome.error });
      } else if (outcome.kind === "timedOut") {
        update({ message: null, error: liveText("accountPanel.githubTimeout") });
      }
    },

    cancelGithub() {
      github?.cancel();
      github = null;
      githubGate.cancel();
      update({ githubWaiting: false, message: null });
    },

    async switchService() {
      const state = deps.currentState();
      if (!state || snapshot.busy) return;
      const next = isLocalAccountService(state.apiBase) ? PUBLIC_ACCOUNT_API_BASE : LOCAL_DEV_API_BASE;
      const done = await run(async () => {
        await commands.setApiBase(next);
        return true;
      });
      if (done) await reload();
    },

    dispose() {
      github?.cancel();
      github = null;
      githubGate.cancel();
    },
  };
}
