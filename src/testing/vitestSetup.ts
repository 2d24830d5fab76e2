// Loaded before every test file. Testing Library unmounts on its own only where the runner's
// globals are on, and they are off here: a view left mounted keeps its effects, timers and
// highlighting going after its test, and once the file's page is torn down they fail as
// unhandled errors that turn a passing run red. Files that must unmount before their own
// clean-up (a back end stopped after the view) still call `cleanup` themselves first.
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
});

// jsdom's Blob has no stream(), which Shiki's inlined regex engine reads its WebAssembly through;
// without it a view that reaches the highlighter fails to load it as an unhandled error instead
// of highlighting as the page does.
if (typeof Blob !== "undefined" && typeof Blob.prototype.stream !== "function") {
  Blob.prototype.stream = function stream(this: Blob) {
    const blob = this;
    return new ReadableStream<Uint8Array<ArrayBuffer>>({
      async start(controller) {
        controller.enqueue(new Uint8Array(await blob.arrayBuffer()));
        controller.close();
      },
    });
  };
}
