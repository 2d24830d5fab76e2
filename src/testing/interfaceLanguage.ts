import { beforeAll } from "vitest";
import { i18next, initInterfaceLanguage } from "../i18n";

/** Starts the text catalogue in `code` before this test file's tests run. */
export function withInterfaceLanguage(code: string): void {
  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.changeLanguage(code);
  });
}
