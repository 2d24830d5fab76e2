import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterPaint, whenIdle } from "./index";

describe("whenIdle", () => {
  let frames: FrameRequestCallback[];
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    frames = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const paintFrame = () => frames.splice(0).forEach((callback) => callback(performance.now()));

  it("waits for the next painted frame and a quiet spell, then runs once", () => {
    const task = vi.fn();
    whenIdle(task);
    vi.advanceTimersByTime(1000);
    expect(task).not.toHaveBeenCalled();
    paintFrame();
    vi.advanceTimersByTime(199);
    expect(task).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(task).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(task).toHaveBeenCalledTimes(1);
  });

  it("runs after a few seconds in a window that paints no frames", () => {
    const task = vi.fn();
    whenIdle(task);
    vi.advanceTimersByTime(2999);
    expect(task).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(task).toHaveBeenCalledTimes(1);
  });

  it("keeps a failing task to itself", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    whenIdle(() => {
      throw new Error("boom");
    });
    expect(() => vi.advanceTimersByTime(3000)).not.toThrow();
    expect(warn).toHaveBeenCalledWith("Deferred work failed:", expect.any(Error));
  });

  it("afterPaint runs right after the next painted frame, once, and in a window without frames after a few seconds", () => {
    const painted = vi.fn();
    afterPaint(painted);
    vi.advanceTimersByTime(1000);
    expect(painted).not.toHaveBeenCalled();
    paintFrame();
    vi.advanceTimersByTime(0);
    expect(painted).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(painted).toHaveBeenCalledTimes(1);

    const hidden = vi.fn();
    afterPaint(hidden);
    frames.splice(0);
    vi.advanceTimersByTime(2999);
    expect(hidden).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(hidden).toHaveBeenCalledTimes(1);
  });
});
