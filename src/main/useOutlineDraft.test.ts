import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { DraftBook } from "../lib/pipeline";
import { BackendError } from "../lib/backendClient";
import { deferred } from "../testing/deferred";
import type { LiveText } from "../i18n/liveText";
import { useOutlineDraft, type OutlinePlanning } from "./useOutlineDraft";

const draftNamed = (title: string) => ({ outline: { bookTitle: title, chapters: [] } }) as unknown as DraftBook;

function setUp() {
  const said = { errors: [] as string[], causes: [] as unknown[], notices: [] as LiveText[], clears: 0 };
  const view = renderHook(() =>
    useOutlineDraft({
      clear: () => (said.clears += 1),
      error: (message, cause) => {
        said.errors.push(message);
        said.causes.push(cause);
      },
      notice: (text) => said.notices.push(text),
    }),
  );
  const planning = (plan: OutlinePlanning["plan"], extra: Partial<OutlinePlanning> = {}): OutlinePlanning => ({
    requireApiKey: async () => undefined,
    plan,
    ready: "ready",
    onStart: () => undefined,
    onSuccess: vi.fn(),
    onFailure: vi.fn(),
    ...extra,
  });
  return { view, said, planning };
}

const abortError = () => Object.assign(new Error("aborted"), { name: "AbortError" });

// The first plan loads the pipeline's module, which takes seconds on a loaded machine.
describe("useOutlineDraft", { timeout: 60_000 }, () => {
  it("keeps the newer plan's draft when an older plan answers after it", async () => {
    const { view, said, planning } = setUp();
    const older = deferred<DraftBook>();
    const first = planning(() => older.promise);
    const second = planning(async () => draftNamed("newer"), { startPhase: "architecture" });
    let firstRun!: Promise<void>;
    act(() => {
      firstRun = view.result.current.plan(first);
    });
    await act(() => view.result.current.plan(second));
    expect(view.result.current.draft).toEqual(draftNamed("newer"));
    expect(view.result.current.generating).toBe(false);

    older.resolve(draftNamed("older"));
    await act(() => firstRun);
    expect(view.result.current.draft).toEqual(draftNamed("newer"));
    expect(first.onSuccess).not.toHaveBeenCalled();
    expect(second.onSuccess).toHaveBeenCalledWith(draftNamed("newer"));
    expect(said.notices).toEqual(["ready"]);
    expect(view.result.current.phase).toBeNull();
  });

  it("a cancelled plan says so, shows no error and leaves no draft", async () => {
    const { view, said, planning } = setUp();
    const answer = deferred<DraftBook>();
    const cancelled = planning(() => answer.promise, { startPhase: "architecture" });
    let run!: Promise<void>;
    act(() => {
      run = view.result.current.plan(cancelled);
    });
    await waitFor(() => expect(view.result.current.phase).toBe("architecture"));
    act(() => view.result.current.cancel());
    expect(view.result.current.generating).toBe(false);
    answer.reject(abortError());
    await act(() => run);
    expect(said.errors).toEqual([]);
    expect(said.notices).toEqual([{ catalogueKey: "app.outlineCancelled", values: { defaultValue: "已取消大纲生成" } }]);
    expect(cancelled.onFailure).not.toHaveBeenCalled();
    expect(view.result.current.draft).toBeNull();
    expect(view.result.current.phase).toBeNull();
  });

  it.each([
    ["the model fails", (plan: OutlinePlanning) => plan, "model down"],
    ["no key is configured", (plan: OutlinePlanning) => ({ ...plan, requireApiKey: async () => Promise.reject(new Error("no key")) }), "no key"],
  ])("when %s the error is shown once and the phase reads failed", async (_, adjust, message) => {
    const { view, said, planning } = setUp();
    const failing = adjust(planning(async () => Promise.reject(new Error("model down"))));
    await act(() => view.result.current.plan(failing));
    expect(said.errors).toEqual([message]);
    expect(failing.onFailure).toHaveBeenCalledWith(message);
    expect(view.result.current.phase).toBe("failed");
    expect(view.result.current.generating).toBe(false);
    expect(said.clears).toBe(1);
  });

  it("confirming keeps the draft when saving fails and drops it once saved", async () => {
    const { view, said, planning } = setUp();
    const refused = new BackendError("disk full", "io", { cause: "No space left on device (os error 28)" });
    await act(() => view.result.current.plan(planning(async () => draftNamed("kept"))));
    let saved: boolean | undefined;
    await act(async () => {
      saved = await view.result.current.confirm(async () => Promise.reject(refused));
    });
    expect(saved).toBe(false);
    expect(said.errors).toEqual(["disk full"]);
    // What was thrown goes along, so a command's failure is worded from its code and facts.
    expect(said.causes).toEqual([refused]);
    expect(view.result.current.draft).toEqual(draftNamed("kept"));
    expect(view.result.current.saving).toBe(false);

    const stored: DraftBook[] = [];
    await act(async () => {
      saved = await view.result.current.confirm(async (draft) => void stored.push(draft));
    });
    expect(saved).toBe(true);
    expect(stored).toEqual([draftNamed("kept")]);
    expect(view.result.current.draft).toBeNull();
  });
});
