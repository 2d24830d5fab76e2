import { beforeAll, describe, expect, it, vi } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { liveText, type LiveText } from "../../i18n/liveText";
import { deferred } from "../../testing/deferred";
import type { AccountServiceReply, AccountState } from "../../types";
import { BackendError } from "../backend";
import { LOCAL_DEV_API_BASE, PUBLIC_ACCOUNT_API_BASE } from "../reporting/addresses";
import { createAccountStore, DELETE_KEYWORD, deleteKeywordIn, type AccountCommands, type AccountFields, type AccountStore } from "./accountStore";
import type { GithubSignInHandle, GithubSignInOutcome } from "./githubSignIn";

const TEST_CODE = "246810";
const SESSION: AccountServiceReply = { ok: true, access_token: "access", refresh_token: "refresh" };

function accountState(overrides: Partial<AccountState> = {}): AccountState {
  return {
    loggedIn: false,
    apiBase: "https://account.example.invalid",
    user: null,
    officialBuild: false,
    devMode: false,
    reachable: true,
    connectError: null,
    connectFailure: null,
    ...overrides,
  };
}

const SIGNED_IN = accountState({
  loggedIn: true,
  user: { phone_masked: "138****8000", email_masked: "r***@example.invalid", has_phone: true, has_email: true, has_password: true },
});

type Calls = Record<keyof AccountCommands, unknown[][]>;

/** A store over fake commands that answer `replies` (a function's answer, or `{ ok: true }`). */
function harness(options: { state?: AccountState | null; replies?: Partial<Record<keyof AccountCommands, () => Promise<unknown>>>; confirm?: boolean; readFails?: boolean; language?: string } = {}) {
  const calls = {} as Calls;
  const commands = {} as Record<keyof AccountCommands, (...args: unknown[]) => Promise<unknown>>;
  const names: (keyof AccountCommands)[] = ["sendCode", "verifyCode", "loginPassword", "resetPassword", "setPassword", "bind", "unbind", "deleteAccount", "logout", "setApiBase"];
  for (const name of names) {
    calls[name] = [];
    commands[name] = (...args: unknown[]) => {
      calls[name].push(args);
      return options.replies?.[name]?.() ?? Promise.resolve({ ok: true });
    };
  }
  let reads = 0;
  let broadcasts = 0;
  const questions: LiveText[] = [];
  const github: { apiBase: string; handle: ReturnType<typeof fakeGithub> }[] = [];
  const store = createAccountStore({
    commands: commands as unknown as AccountCommands,
    language: options.language ?? "zh-CN",
    currentState: () => (options.state === undefined ? accountState() : options.state),
    readState: async () => {
      reads += 1;
      if (options.readFails) throw new Error("read failed");
    },
    broadcastAccountChanged: () => void (broadcasts += 1),
    confirm: async (question) => {
      questions.push(question);
      return options.confirm ?? true;
    },
    startGithub: (apiBase) => {
      const handle = fakeGithub();
      github.push({ apiBase, handle });
      return handle;
    },
    formatError: (cause) => (cause instanceof Error ? cause.message : String(cause)),
    devTestCode: TEST_CODE,
  });
  return { store, calls, questions, github, reads: () => reads, broadcasts: () => broadcasts };
}

function fakeGithub(): GithubSignInHandle & { open(result: { ok: true } | { ok: false; error: string }): void; finish(outcome: GithubSignInOutcome): void; cancelled: boolean } {
  const opened = deferred<{ ok: true } | { ok: false; error: string }>();
  const outcome = deferred<GithubSignInOutcome>();
  const handle = {
    opened: opened.promise,
    outcome: outcome.promise,
    cancelled: false,
    cancel: () => void (handle.cancelled = true),
    open: opened.resolve,
    finish: outcome.resolve,
  };
  return handle;
}

function fill(store: AccountStore, fields: Partial<AccountFields>) {
  for (const [name, value] of Object.entries(fields)) store.setField(name as keyof AccountFields, value);
}

describe("account flows that succeed", () => {
  it.each<{
    name: string;
    state?: AccountState;
    fields: Partial<AccountFields>;
    act: (store: AccountStore) => Promise<void>;
    command: keyof AccountCommands;
    args: unknown[];
    reply?: AccountServiceReply;
    message: LiveText;
    after: Partial<AccountFields>;
    rereads: boolean;
  }>([
    {
      name: "code sign-in",
      fields: { identifier: "+86 138-0013-8000", code: "１２３４５６" },
      act: (store) => store.codeSignIn(),
      command: "verifyCode",
      args: ["13800138000", "123456"],
      reply: SESSION,
      message: liveText("accountPanel.signedInCode"),
      after: { code: "" },
      rereads: true,
    },
    {
      name: "password sign-in",
      fields: { identifier: " reader@example.invalid ", password: "secret-1" },
      act: (store) => store.passwordSignIn(),
      command: "loginPassword",
      args: ["reader@example.invalid", "secret-1"],
      reply: SESSION,
      message: liveText("accountPanel.signedInPassword"),
      after: { password: "" },
      rereads: true,
    },
    {
      name: "password reset fills the password sign-in",
      fields: { resetIdentifier: "Reader@Example.invalid", resetCode: "654321", newPassword: "new-secret", confirmPassword: "new-secret" },
      act: (store) => store.resetPassword(),
      command: "resetPassword",
      args: ["reader@example.invalid", "654321", "new-secret"],
      message: liveText("accountPanel.resetDone"),
      after: { identifier: "Reader@Example.invalid", password: "new-secret", resetCode: "", newPassword: "", confirmPassword: "" },
      rereads: false,
    },
    {
      name: "changing the password sends the old one",
      state: SIGNED_IN,
      fields: { oldPassword: "old-secret", newPassword: "new-secret", confirmPassword: "new-secret" },
      act: (store) => store.changePassword(),
      command: "setPassword",
      args: ["new-secret", "old-secret"],
      reply: { ok: true, message: "密码已更新" },
      message: "密码已更新",
      after: { oldPassword: "", newPassword: "", confirmPassword: "" },
      rereads: true,
    },
    {
      name: "setting a first password sends no old one",
      state: accountState({ loggedIn: true, user: { phone_masked: "138****8000", has_phone: true, has_email: false, has_password: false } }),
      fields: { oldPassword: "typed-anyway", newPassword: "new-secret", confirmPassword: "new-secret" },
      act: (store) => store.changePassword(),
      command: "setPassword",
      args: ["new-secret", undefined],
      message: liveText("accountPanel.passwordUpdated"),
      after: { newPassword: "", confirmPassword: "" },
      rereads: true,
    },
    {
      name: "binding an e-mail address",
      state: SIGNED_IN,
      fields: { bindTarget: " New@Example.invalid ", bindCode: "111 222" },
      act: (store) => store.bind(),
      command: "bind",
      args: ["new@example.invalid", "111222"],
      message: liveText("accountPanel.bindDone"),
      after: { bindTarget: "", bindCode: "" },
      rereads: true,
    },
    {
      name: "unbinding the phone after confirming",
      state: SIGNED_IN,
      fields: {},
      act: (store) => store.unbind("phone"),
      command: "unbind",
      args: ["phone"],
      message: liveText("accountPanel.unbound", { target: liveText("account.phoneTarget") }),
      after: {},
      rereads: true,
    },
    {
      name: "deleting the account with the confirmation words",
      state: SIGNED_IN,
      fields: { deleteText: ` ${DELETE_KEYWORD} ` },
      act: (store) => store.deleteAccount(),
      command: "deleteAccount",
      args: [],
      message: liveText("account.accountDeleted"),
      after: { deleteText: "" },
      rereads: true,
    },
  ])("$name", async ({ state, fields, act, command, args, reply, message, after, rereads }) => {
    const h = harness({ state, replies: { [command]: async () => reply ?? { ok: true } } });
    fill(h.store, fields);
    await act(h.store);
    expect(h.calls[command]).toEqual([args]);
    const snapshot = h.store.getSnapshot();
    expect(snapshot).toMatchObject({ busy: false, error: null, message });
    expect(snapshot.fields).toMatchObject(after);
    expect([h.reads(), h.broadcasts()]).toEqual(rereads ? [1, 1] : [0, 0]);
  });

  it("a reset switches to the password sign-in; a set password closes its form; a deletion closes its form", async () => {
    const reset = harness();
    fill(reset.store, { resetIdentifier: "13800138000", resetCode: "654321", newPassword: "new-secret", confirmPassword: "new-secret" });
    reset.store.setMode("reset");
    await reset.store.resetPassword();
    expect(reset.store.getSnapshot().mode).toBe("password");

    const change = harness({ state: SIGNED_IN });
    change.store.setPasswordFormOpen(true);
    fill(change.store, { oldPassword: "old-secret", newPassword: "new-secret", confirmPassword: "new-secret" });
    await change.store.changePassword();
    expect(change.store.getSnapshot().passwordFormOpen).toBe(false);

    const removal = harness({ state: SIGNED_IN });
    removal.store.setDeleteOpen(true);
    fill(removal.store, { deleteText: DELETE_KEYWORD });
    await removal.store.deleteAccount();
    expect(removal.store.getSnapshot().deleteOpen).toBe(false);
  });

  it("signing out rereads the account even when the service refuses", async () => {
    const h = harness({ state: SIGNED_IN, replies: { logout: async () => { throw new Error("offline"); } } });
    await h.store.signOut();
    expect(h.calls.logout).toHaveLength(1);
    expect([h.reads(), h.broadcasts()]).toEqual([1, 1]);
    expect(h.store.getSnapshot().error).toBeNull();
  });

  it.each([
    { from: "https://account.example.invalid", to: LOCAL_DEV_API_BASE },
    { from: LOCAL_DEV_API_BASE, to: PUBLIC_ACCOUNT_API_BASE },
  ])("switching the service from $from goes to $to", async ({ from, to }) => {
    const h = harness({ state: accountState({ apiBase: from }) });
    await h.store.switchService();
    expect(h.calls.setApiBase).toEqual([[to]]);
    expect(h.reads()).toBe(1);
  });

  it("a failed reread keeps the success message and tells no other window", async () => {
    const h = harness({ state: SIGNED_IN, readFails: true });
    fill(h.store, { bindTarget: "new@example.invalid", bindCode: "111222" });
    await h.store.bind();
    expect(h.store.getSnapshot().message).toEqual(liveText("accountPanel.bindDone"));
    expect(h.broadcasts()).toBe(0);
  });
});

describe("account flows the service or the network refuses", () => {
  const flows: { name: string; command: keyof AccountCommands; fields: Partial<AccountFields>; act: (store: AccountStore) => Promise<void> }[] = [
    { name: "code sign-in", command: "verifyCode", fields: { identifier: "13800138000", code: "123456" }, act: (store) => store.codeSignIn() },
    { name: "password sign-in", command: "loginPassword", fields: { identifier: "13800138000", password: "wrong-one" }, act: (store) => store.passwordSignIn() },
    { name: "reset", command: "resetPassword", fields: { resetIdentifier: "13800138000", resetCode: "123456", newPassword: "secret-2", confirmPassword: "secret-2" }, act: (store) => store.resetPassword() },
    { name: "set password", command: "setPassword", fields: { oldPassword: "old-one", newPassword: "secret-2", confirmPassword: "secret-2" }, act: (store) => store.changePassword() },
    { name: "bind", command: "bind", fields: { bindTarget: "a@b.invalid", bindCode: "123456" }, act: (store) => store.bind() },
    { name: "unbind", command: "unbind", fields: {}, act: (store) => store.unbind("email") },
    { name: "delete", command: "deleteAccount", fields: { deleteText: DELETE_KEYWORD }, act: (store) => store.deleteAccount() },
  ];
  const failures = [
    { failure: "the service's refusal", cause: new Error("账号或密码错误") },
    { failure: "a network failure", cause: new Error("无法连接账户服务：connection refused") },
  ];
  it.each(flows.flatMap((flow) => failures.map((failure) => ({ ...flow, ...failure }))))(
    "$name: $failure is shown, the typed fields stay and nothing is reread",
    async ({ command, fields, act, cause }) => {
      const h = harness({ state: SIGNED_IN, replies: { [command]: async () => { throw cause; } } });
      fill(h.store, fields);
      await act(h.store);
      expect(h.calls[command]).toHaveLength(1);
      const snapshot = h.store.getSnapshot();
      expect(snapshot).toMatchObject({ busy: false, error: cause.message, message: null });
      expect(snapshot.fields).toMatchObject(fields);
      expect([h.reads(), h.broadcasts()]).toEqual([0, 0]);
    },
  );

  const signedInFlows = flows.filter((flow) => ["setPassword", "bind", "unbind", "deleteAccount"].includes(flow.command));
  it.each(signedInFlows)("$name: an unauthorised answer while signed in signs the account out", async ({ command, fields, act }) => {
    const h = harness({ state: SIGNED_IN, replies: { [command]: async () => { throw new BackendError("HTTP 401 https://account.example.invalid/v1/me：expired", "unauthorised"); } } });
    fill(h.store, fields);
    await act(h.store);
    expect(h.calls.logout).toHaveLength(1);
    expect([h.reads(), h.broadcasts()]).toEqual([1, 1]);
    expect(h.store.getSnapshot()).toMatchObject({ busy: false, error: liveText("accountPanel.sessionEnded"), message: null, deleteOpen: false, passwordFormOpen: false });
  });

  it.each([
    { name: "a wrong password before signing in", state: accountState(), code: "unauthorised" as const },
    { name: "another refusal while signed in", state: SIGNED_IN, code: "other" as const },
  ])("$name keeps the session and shows the service's words", async ({ state, code }) => {
    const h = harness({ state, replies: { loginPassword: async () => { throw new BackendError("HTTP 401 https://account.example.invalid/v1/auth/login：wrong", code); } } });
    fill(h.store, { identifier: "13800138000", password: "wrong-one" });
    await h.store.passwordSignIn();
    expect(h.calls.logout).toHaveLength(0);
    expect(h.store.getSnapshot().error).toBe("HTTP 401 https://account.example.invalid/v1/auth/login：wrong");
  });

  it.each([
    { name: "code sign-in", command: "verifyCode" as const, act: (store: AccountStore) => store.codeSignIn(), fields: { identifier: "13800138000", code: "123456" } },
    { name: "password sign-in", command: "loginPassword" as const, act: (store: AccountStore) => store.passwordSignIn(), fields: { identifier: "13800138000", password: "secret-1" } },
  ])("$name: an answer without a session is no sign-in", async ({ command, act, fields }) => {
    const h = harness({ replies: { [command]: async () => ({ ok: true }) } });
    fill(h.store, fields);
    await act(h.store);
    expect(h.store.getSnapshot()).toMatchObject({ error: liveText("accountPanel.noCredentials"), message: null, busy: false });
    expect(h.reads()).toBe(0);
  });
});

describe("account requests refused before they are sent", () => {
  it.each<{ name: string; state?: AccountState; fields: Partial<AccountFields>; act: (store: AccountStore) => unknown; error: LiveText | null }>([
    { name: "a 10-digit phone", fields: { identifier: "1380013800" }, act: (s) => s.requestCode("code"), error: liveText("accountPanel.phoneLength", { len: 10 }) },
    { name: "a phone not starting with 1", fields: { identifier: "２３８００１３８０００" }, act: (s) => s.requestCode("code"), error: liveText("accountPanel.phonePrefix") },
    { name: "a reset address without a dot", fields: { resetIdentifier: "reader@example" }, act: (s) => s.requestCode("reset"), error: liveText("accountPanel.emailFormat") },
    { name: "an empty bind target", fields: {}, act: (s) => s.requestCode("bind"), error: liveText("accountPanel.enterIdentifier") },
    { name: "a code sign-in without a code", fields: { identifier: "13800138000" }, act: (s) => s.codeSignIn(), error: liveText("accountPanel.enterCode") },
    { name: "a code sign-in without an identifier", fields: { code: "123456" }, act: (s) => s.codeSignIn(), error: liveText("accountPanel.enterIdentifier") },
    { name: "the development code to a public service", fields: { identifier: "13800138000", code: TEST_CODE }, act: (s) => s.codeSignIn(), error: liveText("accountPanel.officialNeedsRealCode") },
    { name: "a password sign-in without a password", fields: { identifier: "13800138000" }, act: (s) => s.passwordSignIn(), error: liveText("accountPanel.enterPassword") },
    { name: "a reset without a code", fields: { resetIdentifier: "13800138000" }, act: (s) => s.resetPassword(), error: liveText("accountPanel.enterReceivedCode") },
    { name: "a reset with a short password", fields: { resetIdentifier: "13800138000", resetCode: "1", newPassword: "12345", confirmPassword: "12345" }, act: (s) => s.resetPassword(), error: liveText("accountPanel.passwordTooShort") },
    { name: "a reset whose passwords differ", fields: { resetIdentifier: "13800138000", resetCode: "1", newPassword: "123456", confirmPassword: "123457" }, act: (s) => s.resetPassword(), error: liveText("accountPanel.passwordMismatch") },
    { name: "a change without the old password", state: SIGNED_IN, fields: { newPassword: "123456", confirmPassword: "123456" }, act: (s) => s.changePassword(), error: liveText("accountPanel.enterOldPassword") },
    { name: "a bind without a target", fields: { bindCode: "123456" }, act: (s) => s.bind(), error: liveText("accountPanel.enterBindTarget") },
    { name: "a bind without a code", fields: { bindTarget: "a@b.invalid" }, act: (s) => s.bind(), error: liveText("account.enterCode") },
    {
      name: "unbinding the only contact",
      state: accountState({ loggedIn: true, user: { email_masked: "r***@example.invalid", has_phone: false, has_email: true } }),
      fields: {},
      act: (s) => s.unbind("email"),
      error: liveText("accountPanel.keepOneContact"),
    },
    { name: "a deletion without the confirmation words", state: SIGNED_IN, fields: { deleteText: "yes" }, act: (s) => s.deleteAccount(), error: null },
  ])("$name", async ({ state, fields, act, error }) => {
    const h = harness({ state });
    fill(h.store, fields);
    await act(h.store);
    expect(Object.values(h.calls).flat()).toEqual([]);
    expect(h.store.getSnapshot()).toMatchObject({ error, busy: false, captchaFor: null });
  });

  it("a declined unbind question sends nothing", async () => {
    const h = harness({ state: SIGNED_IN, confirm: false });
    await h.store.unbind("email");
    expect(h.questions).toEqual([liveText("accountPanel.confirmUnbind", { target: liveText("account.emailTarget") })]);
    expect(h.calls.unbind).toEqual([]);
  });
});

describe("a second request while one is in flight", () => {
  it.each<{ name: string; command: keyof AccountCommands; fields: Partial<AccountFields>; act: (store: AccountStore) => Promise<void> }>([
    { name: "code sign-in", command: "verifyCode", fields: { identifier: "13800138000", code: "123456" }, act: (s) => s.codeSignIn() },
    { name: "password sign-in", command: "loginPassword", fields: { identifier: "13800138000", password: "secret-1" }, act: (s) => s.passwordSignIn() },
    { name: "bind", command: "bind", fields: { bindTarget: "a@b.invalid", bindCode: "123456" }, act: (s) => s.bind() },
    { name: "delete", command: "deleteAccount", fields: { deleteText: DELETE_KEYWORD }, act: (s) => s.deleteAccount() },
    { name: "service switch", command: "setApiBase", fields: {}, act: (s) => s.switchService() },
  ])("$name is sent once", async ({ command, fields, act }) => {
    const pending = deferred<unknown>();
    const h = harness({ state: SIGNED_IN, replies: { [command]: () => pending.promise } });
    fill(h.store, fields);
    const first = act(h.store);
    expect(h.store.getSnapshot().busy).toBe(true);
    await act(h.store);
    pending.resolve(SESSION);
    await first;
    expect(h.calls[command]).toHaveLength(1);
    expect(h.store.getSnapshot().busy).toBe(false);
  });
});

describe("sending a verification code", () => {
  it("goes through the captcha for a public service and sends its token with the normalised identifier", async () => {
    const h = harness({ replies: { sendCode: async () => ({ ok: true }) } });
    fill(h.store, { identifier: "+86 138 0013 8000" });
    h.store.requestCode("code");
    expect(h.calls.sendCode).toEqual([]);
    expect(h.store.getSnapshot().fields.identifier).toBe("13800138000");
    expect(h.store.getSnapshot().captchaFor).toEqual({ identifier: "13800138000", kind: "phone", target: "code" });
    await h.store.captchaSolved("captcha-token-1");
    expect(h.calls.sendCode).toEqual([["13800138000", "phone", "captcha-token-1"]]);
    expect(h.store.getSnapshot()).toMatchObject({ captchaFor: null, message: liveText("accountPanel.codeSent"), error: null });
  });

  it("a closed captcha sends nothing", async () => {
    const h = harness();
    fill(h.store, { identifier: "13800138000" });
    h.store.requestCode("code");
    h.store.closeCaptcha();
    await h.store.captchaSolved("late-token");
    expect(h.calls.sendCode).toEqual([]);
  });

  it.each<{ target: "code" | "reset" | "bind"; fields: Partial<AccountFields>; filled: Partial<AccountFields>; kind: string }>([
    { target: "code", fields: { identifier: "13800138000" }, filled: { code: "135790", resetCode: "", bindCode: "" }, kind: "phone" },
    { target: "reset", fields: { resetIdentifier: "R@Example.invalid" }, filled: { resetCode: "135790", code: "" }, kind: "email" },
    { target: "bind", fields: { bindTarget: "r@example.invalid" }, filled: { bindCode: "135790", code: "" }, kind: "email" },
  ])("a local development service sends at once for $target and its code fills that form", async ({ target, fields, filled, kind }) => {
    const h = harness({ state: accountState({ apiBase: LOCAL_DEV_API_BASE, devMode: true }), replies: { sendCode: async () => ({ ok: true, dev_code: "１３５７９０" }) } });
    fill(h.store, fields);
    h.store.requestCode(target);
    await vi.waitFor(() => expect(h.store.getSnapshot().message).toEqual(liveText("accountPanel.devCode", { code: "135790" })));
    expect(h.calls.sendCode).toHaveLength(1);
    expect(h.calls.sendCode[0]![1]).toBe(kind);
    expect(h.calls.sendCode[0]![2]).toBeUndefined();
    expect(h.store.getSnapshot().fields).toMatchObject(filled);
  });

  it("an empty code on a local development service signs in with the development code", async () => {
    const h = harness({ state: accountState({ apiBase: LOCAL_DEV_API_BASE, devMode: true }), replies: { verifyCode: async () => SESSION } });
    fill(h.store, { identifier: "13800138000" });
    await h.store.codeSignIn();
    expect(h.calls.verifyCode).toEqual([["13800138000", TEST_CODE]]);
  });
});

describe("the identifier kind", () => {
  it.each([
    { language: "zh-CN", initial: "phone", after: { language: "en-US", kind: "email" } },
    { language: "en-US", initial: "email", after: { language: "zh-TW", kind: "email" } },
  ])("starts as $initial in $language and leaves the phone outside Chinese", ({ language, initial, after }) => {
    const { store } = harness({ language });
    expect(store.getSnapshot().kind).toBe(initial);
    store.languageChanged(after.language);
    expect(store.getSnapshot().kind).toBe(after.kind);
  });
});

describe("GitHub sign-in", () => {
  it("waits after opening the page, rereads the account and welcomes the user by name", async () => {
    const h = harness();
    const run = h.store.githubSignIn();
    const { apiBase, handle } = h.github[0]!;
    expect(apiBase).toBe("https://account.example.invalid");
    expect(h.store.getSnapshot().message).toEqual(liveText("accountPanel.githubOpening"));
    handle.open({ ok: true });
    await vi.waitFor(() => expect(h.store.getSnapshot().githubWaiting).toBe(true));
    handle.finish({ kind: "signedIn", nickname: "octo" });
    await run;
    expect(h.store.getSnapshot()).toMatchObject({ githubWaiting: false, message: liveText("accountPanel.githubWelcome", { nickname: "octo" }), error: null });
    expect(h.reads()).toBe(1);
  });

  it.each<{ outcome: GithubSignInOutcome; error: LiveText | null }>([
    { outcome: { kind: "failed", error: "GitHub 授权失败。" }, error: "GitHub 授权失败。" },
    { outcome: { kind: "timedOut" }, error: liveText("accountPanel.githubTimeout") },
  ])("an outcome of $outcome.kind shows its error", async ({ outcome, error }) => {
    const h = harness();
    const run = h.store.githubSignIn();
    h.github[0]!.handle.open({ ok: true });
    h.github[0]!.handle.finish(outcome);
    await run;
    expect(h.store.getSnapshot()).toMatchObject({ githubWaiting: false, message: null, error });
    expect(h.reads()).toBe(0);
  });

  it("a cancelled wait lets nothing of a late answer land", async () => {
    const h = harness();
    const run = h.store.githubSignIn();
    const { handle } = h.github[0]!;
    handle.open({ ok: true });
    await vi.waitFor(() => expect(h.store.getSnapshot().githubWaiting).toBe(true));
    h.store.cancelGithub();
    expect(handle.cancelled).toBe(true);
    handle.finish({ kind: "signedIn", nickname: "late" });
    await run;
    expect(h.store.getSnapshot()).toMatchObject({ githubWaiting: false, message: null, error: null });
    expect(h.reads()).toBe(0);
  });

  it("a second sign-in replaces the first, whose outcome is dropped", async () => {
    const h = harness();
    const first = h.store.githubSignIn();
    const second = h.store.githubSignIn();
    expect(h.github[0]!.handle.cancelled).toBe(true);
    h.github[0]!.handle.open({ ok: true });
    h.github[0]!.handle.finish({ kind: "failed", error: "old" });
    await first;
    expect(h.store.getSnapshot().error).toBeNull();
    h.github[1]!.handle.open({ ok: false, error: "no session" });
    h.github[1]!.handle.finish({ kind: "failed", error: "no session" });
    await second;
    expect(h.store.getSnapshot().error).toBe("no session");
  });
});

describe("the words that confirm deleting the account", () => {
  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.loadLanguages(["zh-CN", "en-US", "de-DE", "zh-TW"]);
  });

  // Typed in the language the panel was shown in; the words of another language are refused.
  it.each([
    ["zh-CN", "我确认注销账号", true],
    ["zh-CN", "DELETE", false],
    ["en-US", "DELETE", true],
    ["en-US", " DELETE ", true],
    ["en-US", "我确认注销账号", false],
    ["en-US", "delete", false],
    ["de-DE", "LÖSCHEN", true],
    ["de-DE", "DELETE", false],
    ["zh-TW", "我確認註銷賬號", true],
  ] as const)("in %s, %j is %s", async (language, typed, accepted) => {
    const h = harness({ state: SIGNED_IN, language });
    h.store.setDeleteOpen(true);
    fill(h.store, { deleteText: typed });
    await h.store.deleteAccount();
    expect(h.calls.deleteAccount).toHaveLength(accepted ? 1 : 0);
    expect(deleteKeywordIn(language) === typed.trim()).toBe(accepted);
  });

  it("follows a language switch of the open panel", async () => {
    const h = harness({ state: SIGNED_IN, language: "zh-CN" });
    h.store.languageChanged("en-US");
    fill(h.store, { deleteText: DELETE_KEYWORD });
    await h.store.deleteAccount();
    expect(h.calls.deleteAccount).toHaveLength(0);
    fill(h.store, { deleteText: "DELETE" });
    await h.store.deleteAccount();
    expect(h.calls.deleteAccount).toHaveLength(1);
  });
});
