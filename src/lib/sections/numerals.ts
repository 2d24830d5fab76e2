// Chapter numbers as merged books write them: Arabic digits or Chinese numerals of any size
// ("十一", "二十三", "一百零五"), so a long book's later chapters keep their places.

const DIGITS: Record<string, number> = {
  零: 0, 〇: 0, 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9,
};
const UNITS: Record<string, number> = { 十: 10, 百: 100, 千: 1000 };

/** The characters a Chinese chapter number may be written with. */
export const CHINESE_NUMERAL_CHARS = "零〇一二三四五六七八九两十百千";

/** Value of a Chinese numeral below ten thousand; 0 when the text is not one. */
export function chineseNumeralValue(text: string): number {
  if (text === "") return 0;
  let total = 0;
  let digit: number | undefined;
  for (const char of text) {
    if (char in DIGITS) {
      digit = DIGITS[char];
    } else if (char in UNITS) {
      // A bare unit counts once: 十一 is eleven, not one.
      total += (digit ?? 1) * UNITS[char]!;
      digit = undefined;
    } else {
      return 0;
    }
  }
  return total + (digit ?? 0);
}

/** Digits read as an integer, Chinese numerals by their value; anything else gives 0. */
export function chapterNumberValue(text: string): number {
  const trimmed = text.trim();
  if (/^\d+$/.test(trimmed)) return Number.parseInt(trimmed, 10);
  return chineseNumeralValue(trimmed);
}
