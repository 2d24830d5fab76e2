// Lint rules that keep the front end's layers apart. Parsing goes through Babel's TypeScript preset
// so the rules do not depend on the TypeScript compiler's JavaScript API.
import babelParser from "@babel/eslint-parser";
import reactHooks from "eslint-plugin-react-hooks";
import boundaries from "./tools/eslint/view-boundaries.js";

const parserOptions = {
  requireConfigFile: false,
  babelOptions: {
    babelrc: false,
    configFile: false,
    presets: [
      ["@babel/preset-typescript", { isTSX: true, allExtensions: true }],
      ["@babel/preset-react", { runtime: "automatic" }],
    ],
  },
};

export default [
  { ignores: ["dist/**", "build/**", "node_modules/**", "test-results/**", "public/**"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { parser: babelParser, parserOptions, ecmaVersion: "latest", sourceType: "module" },
    plugins: { lanternfly: boundaries },
    rules: { "lanternfly/view-boundaries": "error" },
  },
  {
    // Hooks live in .ts files too (useProjectMapWindow, useApiKeyStatus).
    files: ["src/views/**/*.{ts,tsx}", "src/components/**/*.{ts,tsx}", "src/main/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: { "react-hooks/rules-of-hooks": "error", "react-hooks/exhaustive-deps": "error" },
  },
];
