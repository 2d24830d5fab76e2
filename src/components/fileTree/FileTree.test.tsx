import { fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { initInterfaceLanguage } from "../../i18n";
import { FileTree } from "./FileTree";

beforeAll(async () => {
  await initInterfaceLanguage();
});

const large = Array.from({ length: 8001 }, (_, index) => `pkg${index % 3}/deep/file${index}.ts`);
const names = (container: HTMLElement) => [...container.querySelectorAll(".tree-row .tree-name")].map((n) => n.textContent);

describe("FileTree", () => {
  it("shows only the top level of 8,001 files until a folder opens, and searches across folders", () => {
    const { container } = render(<FileTree files={large} onSelectFile={vi.fn()} />);
    expect(names(container)).toEqual(["pkg0", "pkg1", "pkg2"]);
    expect(container.querySelector(".tree-large-hint")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /pkg1/ }));
    expect(names(container)).toEqual(["pkg0", "pkg1", "deep", "pkg2"]);
    fireEvent.change(container.querySelector("input.tree-search")!, { target: { value: "file7999" } });
    expect(container.querySelector(".tree-large-hint")).toBeNull();
    // pkg1 stays open during the search; its match shows once "deep" opens.
    expect(names(container)).toEqual(["pkg1", "deep"]);
    fireEvent.click(screen.getByRole("button", { name: /deep/ }));
    expect(names(container)).toContain("file7999.ts");
  });

  it("opens the ancestors of the active file and keeps other folders open; a file click selects it", () => {
    const onSelectFile = vi.fn();
    const files = ["a/b/c/d.rs", "a/x.py", "z/y.go"];
    const { container, rerender } = render(<FileTree files={files} onSelectFile={onSelectFile} />);
    fireEvent.click(screen.getByRole("button", { name: /▶\s*📁\s*z/ }));
    rerender(<FileTree files={files} activeFile="a/b/c/d.rs" onSelectFile={onSelectFile} />);
    expect(names(container)).toEqual(["a", "b", "c", "d.rs", "x.py", "z", "y.go"]);
    expect(container.querySelector(".tree-file.is-active")?.getAttribute("title")).toBe("a/b/c/d.rs");
    fireEvent.click(screen.getByTitle("z/y.go"));
    expect(onSelectFile).toHaveBeenCalledWith("z/y.go");
  });

  it("says so when nothing is indexed or nothing matches", () => {
    const { container, rerender } = render(<FileTree files={[]} onSelectFile={vi.fn()} />);
    expect(container.querySelector(".tree-message")).not.toBeNull();
    rerender(<FileTree files={["a.ts"]} onSelectFile={vi.fn()} />);
    fireEvent.change(container.querySelector("input.tree-search")!, { target: { value: "zzz" } });
    expect(container.querySelector(".tree-rows")).toBeNull();
    expect(container.querySelector(".tree-message")).not.toBeNull();
  });
});
