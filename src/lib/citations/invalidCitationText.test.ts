import { beforeAll, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { showText } from "../text/liveText";
import { invalidCitationText } from "./invalidCitationText";
import { OUTSIDE_TREE_REASON } from "./validateFacts";

beforeAll(async () => {
  await initInterfaceLanguage();
  await i18next.loadLanguages(["zh-CN", "en-US", "de-DE"]);
});

const shown = (language: string, entry: Parameters<typeof invalidCitationText>[0]) => showText(i18next.getFixedT(language), invalidCitationText(entry));

// Entries as the check writes them: Simplified Chinese reads the reason exactly as written.
describe("why a citation failed its check", () => {
  it.each([
    [{ reason: "文件不存在", reasonCode: "fileMissing" }, "File not found", "Datei nicht vorhanden"],
    [{ reason: "行号超出范围 (文件共 100 行)", reasonCode: "lineOutOfRange", lineCount: 100 }, "Lines out of range (the file has 100 lines)", "Zeilen außerhalb des Bereichs (die Datei hat 100 Zeilen)"],
    [{ reason: "行号超出范围 (文件共 1 行)", reasonCode: "lineOutOfRange", lineCount: 1 }, "Lines out of range (the file has 1 line)", "Zeilen außerhalb des Bereichs (die Datei hat 1 Zeile)"],
    [{ reason: "行号超出范围", reasonCode: "lineOutOfRange" }, "Lines out of range", "Zeilen außerhalb des Bereichs"],
    [{ reason: OUTSIDE_TREE_REASON, reasonCode: "outsideTree" }, "The path is outside the source folder (absolute or with ..); it was not read", "Der Pfad liegt außerhalb des Quellordners (absolut oder mit ..); er wurde nicht gelesen"],
    [{ reason: "some newer reason", reasonCode: "somethingNew" }, "some newer reason", "some newer reason"],
  ])("%j", (entry, english, german) => {
    expect(shown("zh-CN", entry)).toBe(entry.reason);
    expect(shown("en-US", entry)).toBe(english);
    expect(shown("de-DE", entry)).toBe(german);
  });
});
