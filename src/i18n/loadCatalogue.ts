// One language's message table, loaded when the page first needs it: each language is a chunk of
// its own, so a window parses only the language it shows.

import type { InterfaceLanguage } from "./languages";

/** One language's texts by their dotted keys ("namespace.name"), read by i18next as they are. */
export type MessageTable = Record<string, string>;

const LOADERS: Record<InterfaceLanguage, () => Promise<MessageTable>> = {
  "zh-CN": () => import("./locales/zh-CN").then((module) => module.zhCN),
  "en-US": () => import("./locales/en-US").then((module) => module.enUS),
  "ja-JP": () => import("./locales/ja-JP").then((module) => module.jaJP),
  "ko-KR": () => import("./locales/ko-KR").then((module) => module.koKR),
  "zh-TW": () => import("./locales/zh-TW").then((module) => module.zhTW),
  "es-ES": () => import("./locales/es-ES").then((module) => module.esES),
  "de-DE": () => import("./locales/de-DE").then((module) => module.deDE),
  "fr-FR": () => import("./locales/fr-FR").then((module) => module.frFR),
  "pt-BR": () => import("./locales/pt-BR").then((module) => module.ptBR),
  "ru-RU": () => import("./locales/ru-RU").then((module) => module.ruRU),
};

/** The table of an interface language; an empty table for any other code. */
export function loadMessageTable(language: string): Promise<MessageTable> {
  const loader = (LOADERS as Record<string, (() => Promise<MessageTable>) | undefined>)[language];
  return loader ? loader() : Promise.resolve({});
}
