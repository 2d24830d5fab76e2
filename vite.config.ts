import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  // The shell serves the build from its own URL scheme; relative asset paths work under any origin.
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    // The page is served from inside the executable, not over a network: one large chunk (the
    // ten-language message catalogue is compiled in) costs nothing at load time.
    chunkSizeWarningLimit: 2048,
    // Read by the first-frame step (scripts/build-first-frame.mjs), which removes it again.
    manifest: true,
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "tools/**/*.test.mjs"],
    environment: "jsdom",
    // Set-up hooks start the real back end, stand-in servers and temporary trees; on a machine
    // shared with builds that has taken well over the 10 s default, which is load, not a fault.
    hookTimeout: 60_000,
    // A file's first test also pays for loading its modules and the catalogue; beside a build on
    // two cores that alone has passed 5 s.
    testTimeout: 20_000,
    setupFiles: ["src/testing/vitestSetup.ts"],
  },
});
