// All ten message tables at once, for the checks of the catalogue itself. The page never imports
// this module: it loads one language at a time (see loadCatalogue).

import type { InterfaceLanguage } from "./languages";
import type { MessageTable } from "./loadCatalogue";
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

export type { MessageTable } from "./loadCatalogue";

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
