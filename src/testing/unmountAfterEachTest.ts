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
