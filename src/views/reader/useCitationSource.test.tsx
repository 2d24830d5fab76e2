// The source pane as the reader holds it: answers fill it in, a click on the same citation reads
// the source again, and a render that changes nothing keeps the very same pane (the viewer's line
// table is drawn again only when its props change, and a long file is costly to draw).

import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, expect, it } from "vitest";
import { QueryProvider } from "../../components/query";
import { installFakeShell, removeFakeShell } from "../../testing/testShell";
import { useCitationSource } from "./useCitationSource";

afterEach(removeFakeShell);

it("fills the pane from its reads, keeps it across renders and reads again on the same click", async () => {
  const shell = installFakeShell();
  let fileText = "a\nb\nc";
  shell.answer = (command, args) =>
    command === "read_source_snippet_command"
      ? { path: args!.filePath, startLine: 2, endLine: 3, content: "b\nc", language: "ts" }
      : { path: args!.filePath, content: fileText, totalLines: 3, language: "ts", symbols: [] };
  const wrapper = ({ children }: { children: ReactNode }) => <QueryProvider>{children}</QueryProvider>;
  const view = renderHook(() => useCitationSource("/src", "failed"), { wrapper });
  expect(view.result.current.source).toBeNull();

  act(() => view.result.current.show({ path: "a.ts", startLine: 2, endLine: 3 }));
  await waitFor(() => expect(view.result.current.source).toMatchObject({ label: "a.ts:2-3", snippet: "2: b\n3: c", fileContent: "a\nb\nc", loadingFile: false }));
  const shown = view.result.current.source;
  view.rerender();
  expect(view.result.current.source).toBe(shown);

  const reads = () => shell.calls.filter((call) => call.command.startsWith("read_source_")).length;
  const before = reads();
  fileText = "a\nb\nc\nd";
  act(() => view.result.current.show({ path: "a.ts", startLine: 2, endLine: 3 }));
  await waitFor(() => expect(view.result.current.source?.fileContent).toBe("a\nb\nc\nd"));
  expect(reads()).toBe(before + 2);
});
