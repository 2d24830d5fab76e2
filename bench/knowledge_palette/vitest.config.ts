// Runs the palette benchmark with the page's own settings (React, jsdom), outside the test suite.
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  test: { include: ["bench/knowledge_palette/*.bench.tsx"], environment: "jsdom", testTimeout: 600_000 },
});
