import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { CustomSelect, type CustomSelectOption } from "./CustomSelect";
import { withInterfaceLanguage } from "../testing/interfaceLanguage";

withInterfaceLanguage("zh-CN");
afterEach(cleanup);

const OPTIONS: CustomSelectOption[] = [
  { value: "quick", label: "Quick", description: "short chapters" },
  { value: "standard", label: "Standard" },
  { value: "deep", label: "Deep", description: "long chapters" },
];

function Harness({ initial = "standard", disabled = false, options = OPTIONS, changes = [] as string[] }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <CustomSelect
        label="Depth"
        value={value}
        options={options}
        disabled={disabled}
        onChange={(next) => {
          changes.push(next);
          setValue(next);
        }}
      />
      <button type="button">outside</button>
    </>
  );
}

const trigger = () => screen.getByRole("combobox");

describe("CustomSelect", () => {
  it("names itself by its label, shows the chosen option and marks it selected in the list", () => {
    render(<Harness />);
    expect(trigger().textContent).toContain("Standard");
    expect(trigger().getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByRole("combobox", { name: /Depth/ })).toBe(trigger());
    fireEvent.click(trigger());
    const list = screen.getByRole("listbox");
    expect(trigger().getAttribute("aria-controls")).toBe(list.id);
    const options = screen.getAllByRole("option");
    expect(options.map((option) => option.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
    expect(options[1]!.textContent).toContain("✓");
    expect(options[0]!.textContent).toContain("short chapters");
  });

  it("is driven by the keyboard: arrows move the active option, Enter chooses and closes", () => {
    const changes: string[] = [];
    render(<Harness changes={changes} />);
    fireEvent.keyDown(trigger(), { key: "ArrowDown" });
    expect(screen.getByRole("listbox")).toBeTruthy();
    expect(trigger().getAttribute("aria-activedescendant")).toMatch(/option-1$/);
    fireEvent.keyDown(trigger(), { key: "ArrowDown" });
    fireEvent.keyDown(trigger(), { key: "ArrowDown" });
    expect(trigger().getAttribute("aria-activedescendant")).toMatch(/option-2$/);
    fireEvent.keyDown(trigger(), { key: "Enter" });
    expect(changes).toEqual(["deep"]);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(trigger().textContent).toContain("Deep");

    fireEvent.keyDown(trigger(), { key: " " });
    fireEvent.keyDown(trigger(), { key: "Home" });
    fireEvent.keyDown(trigger(), { key: "ArrowUp" });
    fireEvent.keyDown(trigger(), { key: " " });
    expect(changes).toEqual(["deep", "quick"]);
  });

  it.each([
    ["Escape", (target: HTMLElement) => fireEvent.keyDown(target, { key: "Escape" })],
    ["a press outside", () => fireEvent.mouseDown(screen.getByRole("button", { name: "outside" }))],
  ])("closes without choosing on %s", (_, close) => {
    const changes: string[] = [];
    render(<Harness changes={changes} />);
    fireEvent.click(trigger());
    close(trigger());
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(changes).toEqual([]);
  });

  it("chooses with the mouse", () => {
    const changes: string[] = [];
    render(<Harness changes={changes} />);
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole("option", { name: /Quick/ }));
    expect(changes).toEqual(["quick"]);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("opens nothing while disabled", () => {
    render(<Harness disabled />);
    fireEvent.click(trigger());
    fireEvent.keyDown(trigger(), { key: "ArrowDown" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it.each([
    ["an unknown value shows the first option", "missing", OPTIONS, undefined, "Quick"],
    ["no options show the placeholder", "x", [], "Pick one", "Pick one"],
    ["no options and no placeholder show the catalogue's prompt", "x", [], undefined, "请选择"],
  ])("%s", (_, value, options, placeholder, shown) => {
    render(<CustomSelect value={value} options={options} placeholder={placeholder} onChange={() => undefined} />);
    expect(trigger().textContent).toContain(shown);
  });
});
