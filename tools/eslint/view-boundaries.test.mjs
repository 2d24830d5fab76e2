// @vitest-environment node
import { join } from "node:path";
import { Linter } from "eslint";
import { describe, expect, it } from "vitest";
import boundaries from "./view-boundaries.js";

const linter = new Linter({ configType: "flat" });
const config = [
  {
    files: ["**/*.ts"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module" },
    plugins: { lanternfly: boundaries },
    rules: { "lanternfly/view-boundaries": "error" },
  },
];

/** The rule's findings for `code` written in the file `src/<file>`. */
function findings(file, code) {
  return linter.verify(code, config, { filename: join(process.cwd(), "src", file) }).map((message) => message.messageId);
}

describe("the view boundary rule", () => {
  it.each([
    ["lib importing React", "lib/query/x.ts", 'import { useState } from "react";', ["reactInLib"]],
    ["lib importing React's DOM renderer", "lib/windows/x.ts", 'import { createRoot } from "react-dom/client";', ["reactInLib"]],
    ["lib importing the query cache's React binding", "lib/query/x.ts", 'export { useQuery } from "@tanstack/react-query";', ["reactInLib"]],
    ["lib loading React lazily", "lib/x.ts", 'const loaded = import("react");', ["reactInLib"]],
    ["lib importing the React-free query cache", "lib/query/x.ts", 'import { QueryClient } from "@tanstack/query-core";', []],
    ["lib importing a package whose name merely starts with react", "lib/x.ts", 'import i18n from "react-i18next-less";', []],
    ["a component importing React", "components/query/x.ts", 'import { useState } from "react";', []],
    ["a view importing another view's files", "views/reader/x.ts", 'import { y } from "../map/y";', ["crossArea"]],
    ["lib importing a view", "lib/x.ts", 'import { y } from "../views/reader/y";', ["upward"]],
    ["a view importing lib", "views/reader/x.ts", 'import { y } from "../../lib/y";', []],
    ["lib importing the interface's language set-up", "lib/pipeline/x.ts", 'import { currentInterfaceLanguage } from "../../i18n";', ["i18nInLib"]],
    ["lib importing a catalogue file", "lib/x.ts", 'import { MESSAGE_TABLES } from "../i18n/catalogue";', ["i18nInLib"]],
    ["lib re-exporting from i18n", "lib/text/x.ts", 'export * from "src/i18n/liveText";', ["i18nInLib"]],
    ["a lib test loading the catalogue", "lib/ai/x.test.ts", 'import { i18next } from "../../i18n";', []],
    ["i18n importing lib", "i18n/x.ts", 'import { readLocalText } from "../lib/storage/safeStorage";', []],
    ["a view importing i18n", "views/reader/x.ts", 'import { liveText } from "../../i18n/liveText";', []],
  ])("%s", (_name, file, code, expected) => {
    expect(findings(file, code)).toEqual(expected);
  });
});
