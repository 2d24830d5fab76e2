// The learning path with the page's real storage and usage-event queue.

import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { pendingEvents } from "../../lib/reporting";
import { readLearningProgress } from "../../lib/storage/bookProgress";
import { learningProgressKey } from "../../lib/storage/keys";
import type { ProjectMap, ProjectMapLearningStep } from "../../types";
import { progressFigures } from "./learningProgress";
import { LearningPath } from "./LearningPath";

const step = (id: string, extra: Partial<ProjectMapLearningStep> = {}): ProjectMapLearningStep => ({ id, title: `Title ${id}`, kind: "read", ...extra });
const mapOf = (steps: ProjectMapLearningStep[]) => ({ learningPath: steps }) as unknown as ProjectMap;

describe("learning path", () => {
  withInterfaceLanguage("en-US");
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it.each([
    ["1 of 3", ["a", "b", "c"], ["a"], { completed: 1, total: 3, percent: 33 }],
    ["ids of removed steps do not count", ["a", "b"], ["a", "gone1", "gone2", "gone3"], { completed: 1, total: 2, percent: 50 }],
    ["duplicates count once", ["a", "b"], ["a", "a", "b", "b"], { completed: 2, total: 2, percent: 100 }],
    ["no steps", [], ["a"], { completed: 0, total: 0, percent: 0 }],
  ])("progress: %s", (_name, ids, completed, expected) => {
    expect(progressFigures(ids.map((id) => step(id)), completed)).toEqual(expected);
  });

  it("a stored index beyond the path is ignored and progress of an older, longer path stays at most 100%", () => {
    localStorage.setItem(learningProgressKey("b1"), JSON.stringify({ bookId: "b1", completedStepIds: ["s1", "s2", "old-1", "old-2", "old-3"], currentStepIndex: 7, revealedQuizIds: [], updatedAt: "x" }));
    const view = render(<LearningPath bookId="b1" projectName="demo" projectMap={mapOf([step("s1"), step("s2"), step("s3"), step("s4"), step("s5")])} />);
    expect(view.getByTestId("learning-step-card").textContent).toContain("Title s1");
    expect(view.getByTestId("learning-path-percent").textContent).toBe("40%");
    expect(view.getByTestId("learning-path-progress").textContent).toBe("2 / 5 steps completed");
  });

  it("selecting, toggling and finishing steps are stored and recorded; the last step stays completed", () => {
    const before = pendingEvents().length;
    const view = render(<LearningPath bookId="b2" projectName="demo" projectMap={mapOf([step("s1", { afterReading: "how dispatch works" }), step("s2"), step("s3")])} />);
    // A step without goals states what reading it brings, in the page's language and punctuation.
    expect(view.getByTestId("learning-step-card").textContent).toContain("• After reading, you will understand: how dispatch works");
    fireEvent.click(view.getAllByTestId("learning-step")[2] as HTMLElement);
    expect(view.getByTestId("learning-step-next").textContent).toBe("🎉 Congratulations, you completed every learning step!");
    expect(readLearningProgress("b2").currentStepIndex).toBe(2);
    fireEvent.click(view.getByTestId("learning-step-toggle"));
    expect(readLearningProgress("b2").completedStepIds).toEqual(["s3"]);
    fireEvent.click(view.getByTestId("learning-step-toggle"));
    expect(readLearningProgress("b2").completedStepIds).toEqual([]);
    // The last step's primary button marks it completed, twice over.
    fireEvent.click(view.getByTestId("learning-step-next"));
    fireEvent.click(view.getByTestId("learning-step-next"));
    expect(readLearningProgress("b2").completedStepIds).toEqual(["s3"]);
    expect(view.getByTestId("learning-path-percent").textContent).toBe("33%");
    // Next from the first step completes it and moves on.
    fireEvent.click(view.getAllByTestId("learning-step")[0] as HTMLElement);
    fireEvent.click(view.getByTestId("learning-step-next"));
    expect(readLearningProgress("b2")).toMatchObject({ completedStepIds: ["s3", "s1"], currentStepIndex: 1 });
    const events = pendingEvents().slice(before).map((event) => [event.event_name, event.properties]);
    expect(events).toEqual([
      ["learning_step_select", { bookId: "b2", index: 2, stepTitle: "Title s3" }],
      ["learning_step_toggle", { bookId: "b2", stepId: "s3", isCompleted: true }],
      ["learning_step_toggle", { bookId: "b2", stepId: "s3", isCompleted: false }],
      ["learning_step_select", { bookId: "b2", index: 0, stepTitle: "Title s1" }],
      ["learning_step_select", { bookId: "b2", index: 1, stepTitle: "Title s2" }],
    ]);
  });

  it("quiz answers are hidden again after the view is reopened", () => {
    const map = mapOf([step("s1", { quiz: [{ question: "Why a loop?", answer: "Because events keep coming." }] })]);
    const first = render(<LearningPath bookId="b3" projectName="demo" projectMap={map} />);
    fireEvent.click(first.getByText("Show Answer"));
    expect(first.getByText(/Because events keep coming/)).toBeTruthy();
    first.unmount();
    const second = render(<LearningPath bookId="b3" projectName="demo" projectMap={map} />);
    expect(second.queryByText(/Because events keep coming/)).toBeNull();
  });
});
