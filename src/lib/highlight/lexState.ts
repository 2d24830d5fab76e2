// Where a line of source begins: in code, inside a block comment, or inside a string that runs on
// from an earlier line. A highlighter that colours a window of a file (rows near the screen, long
// before the whole file is tokenised) starts the window in that state, so a window opening inside
// a comment colours it as a comment and an apostrophe in the comment ("doesn't") opens nothing.
//
// This is a lexer for comments and strings only, per Prism grammar id; it is fast enough to run
// over a 300,000-line file once (native searches between the characters that matter).

interface Delimited {
  open: string;
  close: string;
  /** A backslash escapes the next character (a line-final one continues the string). */
  escape: boolean;
  /** Nested openings need their own closings (Rust, Kotlin, Swift, Scala, Dart comments). */
  nests?: boolean;
  /**
   * For a quote that is a literal only when it closes soon on the same line (a Rust lifetime `'a`
   * is no literal): the most characters between the quotes.
   */
  maxInner?: number;
}

interface LexRules {
  lineComments: string[];
  blockComments: Delimited[];
  /** Literals that run over line ends. */
  longStrings: Delimited[];
  /** Literals that end with their line unless a final backslash continues them. */
  strings: Delimited[];
  /** Ruby's `=begin` … `=end`, at line starts. */
  lineStartComment?: { open: string; close: string };
  /** C++ raw strings: `R"delim(` … `)delim"`. */
  rawStrings?: boolean;
}

export type LexState =
  | { kind: "code" }
  | { kind: "comment"; rule: Delimited; depth: number; lineStart?: boolean }
  | { kind: "string"; rule: Delimited; open: string; close: string; long: boolean };

export const CODE_STATE: LexState = { kind: "code" };

const DQ: Delimited = { open: '"', close: '"', escape: true };
const SQ: Delimited = { open: "'", close: "'", escape: true };
const SHORT_SQ: Delimited = { ...SQ, maxInner: 10 };
const C_COMMENT: Delimited = { open: "/*", close: "*/", escape: false };
const NESTED_COMMENT: Delimited = { ...C_COMMENT, nests: true };
const TRIPLE_DQ: Delimited = { open: '"""', close: '"""', escape: true };
const TRIPLE_SQ: Delimited = { open: "'''", close: "'''", escape: true };
const BACKTICK: Delimited = { open: "`", close: "`", escape: true };

const C_LIKE: LexRules = { lineComments: ["//"], blockComments: [C_COMMENT], longStrings: [], strings: [DQ, SQ] };
const NESTING: LexRules = { ...C_LIKE, blockComments: [NESTED_COMMENT], longStrings: [TRIPLE_DQ], strings: [DQ, SHORT_SQ] };

const RULES: Record<string, LexRules> = {
  c: C_LIKE,
  clike: C_LIKE,
  cpp: { ...C_LIKE, rawStrings: true },
  java: { ...C_LIKE, longStrings: [TRIPLE_DQ] },
  javascript: { ...C_LIKE, longStrings: [BACKTICK] },
  typescript: { ...C_LIKE, longStrings: [BACKTICK] },
  csharp: { ...C_LIKE, longStrings: [{ open: '"""', close: '"""', escape: false }, { open: '@"', close: '"', escape: false }] },
  go: { ...C_LIKE, longStrings: [{ open: "`", close: "`", escape: false }] },
  rust: { ...C_LIKE, blockComments: [NESTED_COMMENT], longStrings: [DQ], strings: [SHORT_SQ] },
  kotlin: NESTING,
  swift: NESTING,
  scala: NESTING,
  dart: { ...NESTING, longStrings: [TRIPLE_DQ, TRIPLE_SQ], strings: [DQ, SQ] },
  php: { lineComments: ["//", "#"], blockComments: [C_COMMENT], longStrings: [DQ, SQ], strings: [] },
  python: { lineComments: ["#"], blockComments: [], longStrings: [TRIPLE_DQ, TRIPLE_SQ], strings: [DQ, SQ] },
  ruby: { lineComments: ["#"], blockComments: [], longStrings: [], strings: [DQ, SQ], lineStartComment: { open: "=begin", close: "=end" } },
  lua: { lineComments: ["--"], blockComments: [{ open: "--[[", close: "]]", escape: false }], longStrings: [{ open: "[[", close: "]]", escape: false }], strings: [DQ, SQ] },
  json: { lineComments: [], blockComments: [], longStrings: [], strings: [DQ] },
};

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

interface Opener {
  text: string;
  kind: "line" | "comment" | "long" | "string" | "raw";
  rule?: Delimited;
}

interface CompiledRules {
  rules: LexRules;
  openers: Map<string, Opener>;
  pattern: RegExp | null;
}

const compiled = new Map<string, CompiledRules>();

function compile(prismId: string): CompiledRules | null {
  const rules = RULES[prismId];
  if (!rules) return null;
  let entry = compiled.get(prismId);
  if (!entry) {
    const openers = new Map<string, Opener>();
    const add = (opener: Opener) => !openers.has(opener.text) && openers.set(opener.text, opener);
    // Longer openings first, so `--[[` wins over `--` and `"""` over `"`.
    for (const rule of rules.blockComments) add({ text: rule.open, kind: "comment", rule });
    for (const rule of rules.longStrings) add({ text: rule.open, kind: "long", rule });
    for (const text of rules.lineComments) add({ text, kind: "line" });
    for (const rule of rules.strings) add({ text: rule.open, kind: "string", rule });
    const texts = [...openers.keys()].sort((a, b) => b.length - a.length).map(escapeRegExp);
    if (rules.rawStrings) texts.unshift('R"[^()\\\\\\s"]{0,16}\\(');
    entry = { rules, openers, pattern: texts.length > 0 ? new RegExp(texts.join("|"), "g") : null };
    compiled.set(prismId, entry);
  }
  return entry;
}

/** Where a string literal opened at `from` (just after its opening) ends on this line: the index after its closing, -1 when it runs on. */
function stringEnd(line: string, from: number, rule: Delimited, close: string): number {
  for (let i = from; ; ) {
    const closing = line.indexOf(close, i);
    const escape = rule.escape ? line.indexOf("\\", i) : -1;
    if (escape !== -1 && (closing === -1 || escape < closing)) {
      i = escape + 2;
      continue;
    }
    return closing === -1 ? -1 : closing + close.length;
  }
}

/** Whether a line ends with an escaping backslash (a C string continued on the next line). */
function endsEscaped(line: string): boolean {
  let count = 0;
  for (let i = line.length - 1; i >= 0 && line[i] === "\\"; i -= 1) count += 1;
  return count % 2 === 1;
}

/** The state after `line`, entered in `state`. */
function nextState(line: string, state: LexState, lang: CompiledRules): LexState {
  const { rules, openers, pattern } = lang;
  let i = 0;
  if (state.kind === "comment" && state.lineStart) return line.startsWith(rules.lineStartComment!.close) ? CODE_STATE : state;
  if (state.kind === "code" && rules.lineStartComment && line.startsWith(rules.lineStartComment.open)) {
    return { kind: "comment", rule: { ...rules.lineStartComment, escape: false }, depth: 1, lineStart: true };
  }
  for (;;) {
    if (state.kind === "comment") {
      const { rule } = state;
      const close = line.indexOf(rule.close, i);
      const open = rule.nests ? line.indexOf(rule.open, i) : -1;
      if (open !== -1 && (close === -1 || open < close)) {
        state = { ...state, depth: state.depth + 1 };
        i = open + rule.open.length;
        continue;
      }
      if (close === -1) return state;
      i = close + rule.close.length;
      state = state.depth > 1 ? { ...state, depth: state.depth - 1 } : CODE_STATE;
      continue;
    }
    if (state.kind === "string") {
      const end = stringEnd(line, i, state.rule, state.close);
      if (end !== -1) {
        i = end;
        state = CODE_STATE;
        continue;
      }
      // A long literal runs on; a short one only when a final backslash continues it.
      return state.long || (state.rule.escape && endsEscaped(line)) ? state : CODE_STATE;
    }
    if (!pattern) return CODE_STATE;
    pattern.lastIndex = i;
    const found = pattern.exec(line);
    if (!found) return CODE_STATE;
    const text = found[0];
    const at = found.index + text.length;
    if (text.startsWith('R"') && text.endsWith("(") && rules.rawStrings) {
      const close = `)${text.slice(2, -1)}"`;
      state = { kind: "string", rule: { open: text, close, escape: false }, open: text, close, long: true };
      i = at;
      continue;
    }
    const opener = openers.get(text)!;
    if (opener.kind === "line") return CODE_STATE;
    const rule = opener.rule!;
    if (opener.kind === "comment") {
      state = { kind: "comment", rule, depth: 1 };
      i = at;
      continue;
    }
    if (rule.maxInner !== undefined) {
      const end = stringEnd(line, at, rule, rule.close);
      // Too far away (or never): a lifetime or a symbol, not a literal.
      i = end !== -1 && end - at - rule.close.length <= rule.maxInner ? end : at;
      continue;
    }
    state = { kind: "string", rule, open: rule.open, close: rule.close, long: opener.kind === "long" };
    i = at;
  }
}

/**
 * The state at the start of the `size`-line window w of `lines` (w × size + 1 is its first line;
 * the window after the last answers the state after the last line). The lines are read only as
 * far as the windows asked for, once: a file's first screen waits for no scan of its end.
 * Languages without rules are always code.
 */
export function windowStateReader(lines: readonly string[], prismId: string, size: number): (window: number) => LexState {
  const lang = compile(prismId);
  const states: LexState[] = [CODE_STATE];
  let state: LexState = CODE_STATE;
  let next = 0;
  return (window) => {
    const last = Math.ceil(lines.length / size);
    const wanted = Math.max(0, Math.min(window, last));
    while (states.length <= wanted) {
      const end = Math.min(lines.length, next + size);
      if (lang) for (; next < end; next += 1) state = nextState(lines[next]!, state, lang);
      next = end;
      states.push(state);
    }
    return states[wanted]!;
  };
}

/** Text that, put before a window, brings a highlighter into `state` (empty in code). */
export function stateOpening(state: LexState): string {
  if (state.kind === "code") return "";
  if (state.kind === "comment") return state.lineStart ? `${state.rule.open}\n` : state.rule.open.repeat(state.depth);
  return state.open;
}

/** Text that, put after a window ending in `state`, closes what is still open (empty in code). */
export function stateClosing(state: LexState): string {
  if (state.kind === "code") return "";
  if (state.kind === "comment") return state.lineStart ? `\n${state.rule.close}` : state.rule.close.repeat(state.depth);
  return state.close;
}
