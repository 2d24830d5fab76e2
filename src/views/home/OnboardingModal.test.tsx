import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { OnboardingModal } from "./OnboardingModal";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { readOnboardingCompleted } from "../../lib/storage/preferences";

withInterfaceLanguage("zh-CN");
afterEach(() => {
  cleanup();
  localStorage.clear();
});

function guide(calls: string[]) {
  return render(
    <OnboardingModal
      open
      onClose={() => calls.push("close")}
      onOpenSettings={() => calls.push("settings")}
      onOpenProjectDialog={() => calls.push("project")}
      onOpenSampleBook={() => calls.push("sample")}
    />,
  );
}

describe("OnboardingModal", () => {
  it.each([
    ["entering the home page", () => fireEvent.click(screen.getByTestId("onboarding-enter-home")), ["close"]],
    ["the settings step", () => fireEvent.click(screen.getByRole("button", { name: "去配置" })), ["close", "settings"]],
    ["the project step", () => fireEvent.click(screen.getByRole("button", { name: "打开项目" })), ["close", "project"]],
    ["the sample book", () => fireEvent.click(screen.getByRole("button", { name: "阅读样书" })), ["close", "sample"]],
  ])("%s remembers the guide as seen, closes, then acts", (_, leave, expected) => {
    const calls: string[] = [];
    guide(calls);
    leave();
    expect(calls).toEqual(expected);
    expect(readOnboardingCompleted()).toBe(true);
  });

  it("with the box unticked it closes without remembering, so it shows again next time", () => {
    const calls: string[] = [];
    guide(calls);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByTestId("onboarding-enter-home"));
    expect(calls).toEqual(["close"]);
    expect(readOnboardingCompleted()).toBe(false);
  });
});
