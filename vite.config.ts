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
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "tools/**/*.test.mjs"],
    environment: "jsdom",
  },
});
