// Assembles the per-language message tables (flat "namespace.name" keys) into the nested trees
// i18next reads.

import type { Resource } from "i18next";
import type { InterfaceLanguage } from "./languages";
import { zhCN } from "./locales/zh-CN";
import { enUS } from "./locales/en-US";
import { jaJP } from "./locales/ja-JP";
import { koKR } from "./locales/ko-KR";
import { zhTW } from "./locales/zh-TW";
import { esES } from "./locales/es-ES";
import { deDE } from "./locales/de-DE";
import { frFR } from "./locales/fr-FR";
import { ptBR } from "./locales/pt-BR";
import { ruRU } from "./locales/ru-RU";

export type MessageTable = Record<string, string>;

export const MESSAGE_TABLES: Record<InterfaceLanguage, MessageTable> = {
  "zh-CN": zhCN,
  "en-US": enUS,
  "ja-JP": jaJP,
  "ko-KR": koKR,
  "zh-TW": zhTW,
  "es-ES": esES,
  "de-DE": deDE,
  "fr-FR": frFR,
  "pt-BR": ptBR,
  "ru-RU": ruRU,
};

type Tree = { [name: string]: string | Tree };

/** "a.b.c": "x" becomes { a: { b: { c: "x" } } }. */
export function nestMessages(table: MessageTable): Tree {
  const root: Tree = {};
  for (const [key, text] of Object.entries(table)) {
    const names = key.split(".");
    let node = root;
    names.slice(0, -1).forEach((name) => {
      const next = node[name];
      if (typeof next === "object") {
        node = next;
      } else {
        const created: Tree = {};
        node[name] = created;
        node = created;
      }
    });
    node[names[names.length - 1]!] = text;
  }
  return root;
}

export function catalogueResources(): Resource {
  const resources: Resource = {};
  for (const [language, table] of Object.entries(MESSAGE_TABLES)) {
    resources[language] = { translation: nestMessages(table) };
  }
  return resources;
}
