#include "services/symbols/symbol_extractor.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "services/symbols/language_symbols.h"
#include "services/symbols/source_lexing.h"

namespace lf {

namespace {

const std::unordered_set<std::string_view>& keyword_table() {
  static const std::unordered_set<std::string_view> keywords = {
      "if",       "else",      "for",      "while",     "do",        "switch",   "case",      "default",
      "break",    "continue",  "return",   "goto",      "void",      "int",      "char",      "bool",
      "float",    "double",    "short",    "long",      "auto",      "unsigned", "signed",    "size_t",
      "ssize_t",  "uint8_t",   "uint16_t", "uint32_t",  "uint64_t",  "int8_t",   "int16_t",   "int32_t",
      "int64_t",  "const",     "constexpr", "static",   "inline",    "extern",   "volatile",  "mutable",
      "virtual",  "override",  "final",    "explicit",  "noexcept",  "public",   "private",   "protected",
      "struct",   "class",     "enum",     "union",     "typename",  "template", "namespace", "using",
      "typedef",  "true",      "false",    "nullptr",   "null",      "nil",      "NULL",      "sizeof",
      "alignof",  "decltype",  "typeof",   "static_assert", "import", "export",  "from",      "package",
      "require",
  };
  return keywords;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The text after the first occurrence of `separator` up to its next occurrence or the end.
std::optional<std::string_view> piece_after(std::string_view line, std::string_view separator) {
  std::size_t at = line.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + separator.size();
  std::size_t next = line.find(separator, start);
  return next == std::string_view::npos ? line.substr(start) : line.substr(start, next - start);
}

// A name that is not a keyword, with the text after it (leading white space removed).
struct Name {
  std::string text;
  std::string_view rest;
};

std::optional<Name> name_with_rest(std::string_view source) {
  std::string_view trimmed = trim(source);
  std::optional<std::string> name = identifier_after_prefix(trimmed);
  if (!name || is_symbol_keyword(*name)) return std::nullopt;
  return Name{*name, trim_start(trimmed.substr(name->size()))};
}

std::optional<std::string> name_from(std::string_view source) {
  std::optional<Name> name = name_with_rest(source);
  if (!name) return std::nullopt;
  return std::move(name->text);
}

std::optional<std::string> name_from_piece(std::string_view line, std::string_view separator) {
  std::optional<std::string_view> piece = piece_after(line, separator);
  if (!piece) return std::nullopt;
  return name_from(*piece);
}

std::string_view strip_repeated(std::string_view text, std::string_view prefix) {
  while (starts_with(text, prefix)) text.remove_prefix(prefix.size());
  return text;
}

// The head of a C-style function or method definition: a return type or a qualified name before
// the opening parenthesis, so that plain calls are not taken for definitions.
std::optional<std::string> c_style_definition_name(std::string_view line) {
  if (!contains(line, "(") || starts_with(line, "#")) return std::nullopt;
  for (std::string_view statement : {"return ", "throw ", "delete ", "new "}) {
    if (starts_with(line, statement)) return std::nullopt;
  }
  std::string_view head = trim(line.substr(0, line.find('(')));
  if (head.empty()) return std::nullopt;
  if (std::size_t angle = head.rfind('>'); angle != std::string_view::npos) head = trim(head.substr(angle + 1));
  if (contains(head, ".") || contains(head, "->") || contains(head, "=")) return std::nullopt;

  // The last white-space-separated part of the head (the head is trimmed, so it is not empty).
  std::size_t token_start = 0;
  for (std::size_t pos = 0; pos < head.size();) {
    if (is_unicode_white_space(next_code_point(head, pos))) token_start = pos;
  }
  std::string_view token = head.substr(token_start);
  if (token.empty()) return std::nullopt;
  std::size_t token_length = token.size();

  while (starts_with(token, "*")) token.remove_prefix(1);
  while (starts_with(token, "&")) token.remove_prefix(1);
  std::size_t length = 0;
  while (length < token.size() && (is_ascii_alnum(token[length]) || token[length] == '_' || token[length] == ':' ||
                                   token[length] == '~')) {
    ++length;
  }
  std::string name(token.substr(0, length));
  if (name.empty() || is_symbol_keyword(name)) return std::nullopt;
  if (contains(name, "::") || head.size() > token_length || starts_with(name, "~")) return name;
  return std::nullopt;
}

struct Recognized {
  std::string name;
  std::string_view kind;
};

std::optional<Recognized> recognize(std::string_view t) {
  // Functions introduced by fn.
  for (std::string_view prefix : {"pub async fn ", "pub fn ", "async fn ", "fn "}) {
    if (auto name = name_from_piece(t, prefix)) return Recognized{*name, "function"};
  }
  // Python.
  if (starts_with(t, "async def ")) {
    if (auto name = name_from(t.substr(10))) return Recognized{*name, "function"};
  }
  if (starts_with(t, "def ")) {
    if (auto name = name_from(t.substr(4))) return Recognized{*name, "function"};
  }
  if (starts_with(t, "class ")) {
    if (auto name = name_from(t.substr(6))) return Recognized{*name, "class"};
  }
  // Go, with or without a receiver.
  if (starts_with(t, "func ")) {
    std::string_view rest = trim(t.substr(5));
    if (starts_with(rest, "(")) {
      if (auto piece = piece_after(rest, ")")) {
        if (auto name = name_from(*piece)) return Recognized{*name, "function"};
      }
    } else if (auto name = name_from(rest)) {
      return Recognized{*name, "function"};
    }
  }
  // JavaScript and TypeScript functions.
  for (std::string_view prefix : {"export async function ", "export default async function ", "export default function ",
                                  "export function ", "async function ", "function "}) {
    if (auto name = name_from_piece(t, prefix)) return Recognized{*name, "function"};
  }
  // Arrow functions bound to a name.
  if (contains(t, "=>")) {
    std::string_view target = trim(t.substr(0, t.find('=')));
    target = strip_repeated(target, "export ");
    target = strip_repeated(target, "const ");
    target = strip_repeated(target, "let ");
    target = strip_repeated(target, "var ");
    if (auto name = name_from(target)) return Recognized{*name, "function"};
  }
  if (contains(t, "class ") && !contains(t, "enum class ")) {
    if (auto name = name_from_piece(t, "class ")) return Recognized{*name, "class"};
  }
  if (contains(t, "struct ")) {
    if (auto piece = piece_after(t, "struct ")) {
      if (auto name = name_with_rest(*piece)) {
        std::string_view rest = name->rest;
        if (rest.empty() || starts_with(rest, ":") || starts_with(rest, ";") || starts_with(rest, "{")) {
          return Recognized{name->text, "struct"};
        }
      }
    }
  }
  for (std::string_view prefix : {"interface ", "pub trait ", "trait "}) {
    if (auto name = name_from_piece(t, prefix)) return Recognized{*name, "interface"};
  }
  // Type aliases: the name must be followed by ":" or "=".
  for (std::string_view prefix : {"type ", "pub type ", "using "}) {
    std::optional<std::string_view> piece = piece_after(t, prefix);
    if (!piece) continue;
    std::string_view trimmed = trim(*piece);
    std::optional<std::string> name = identifier_after_prefix(trimmed);
    if (!name) break;
    if (is_symbol_keyword(*name)) continue;
    std::string_view rest = trim_start(trimmed.substr(name->size()));
    if (starts_with(rest, ":") || starts_with(rest, "=")) return Recognized{*name, "type"};
  }
  if (auto name = name_from_piece(t, "enum class ")) return Recognized{*name, "enum"};
  if (auto name = name_from_piece(t, "enum ")) return Recognized{*name, "enum"};
  if (contains(t, "const ")) {
    if (auto piece = piece_after(t, "const ")) {
      if (auto name = name_with_rest(*piece)) {
        if (starts_with(name->rest, ":") || starts_with(name->rest, "=")) return Recognized{name->text, "const"};
      }
    }
  }
  if (auto name = c_style_definition_name(t)) return Recognized{*name, "function"};
  return std::nullopt;
}

bool skipped_line(std::string_view t) {
  if (t.empty() || starts_with(t, "//") || starts_with(t, "/*") || starts_with(t, "*")) return true;
  return starts_with(t, "#") && !starts_with(t, "#define");
}

constexpr std::size_t kLookAheadLines = 15;
constexpr std::size_t kUnclosedBodyLines = 80;

std::size_t indent_of(std::string_view line) { return line.size() - trim_start(line).size(); }

// The lines of one text as the scan sees them. Without a known syntax every line is code as
// written; with one, strings and comments are blanked (see source_lexing.h).
struct ScanLines {
  std::vector<std::string_view> raw;
  std::vector<std::string_view> code;     // where declarations are recognised
  std::vector<std::string_view> counted;  // where braces and semicolons end bodies
  std::vector<bool> continues;            // the line continues a statement begun above
  std::optional<SourceSyntax> syntax;
  std::vector<LexedLine> storage;

  ScanLines(std::string_view text, const std::optional<SourceSyntax>& source_syntax)
      : raw(split_lines(text)), syntax(source_syntax) {
    if (!syntax) {
      code = counted = raw;
      continues.assign(raw.size(), false);
      return;
    }
    storage = lex_source_lines(raw, *syntax);
    for (const LexedLine& line : storage) {
      code.push_back(line.code);
      counted.push_back(line.counted);
      continues.push_back(line.continues);
    }
  }
};

// The last line of a body found by indentation: the last non-blank line deeper than the start.
// With a known syntax, lines that continue a statement (inside a long string or open brackets)
// belong to the body whatever their indent, and a comment-only line at the margin does not end it.
std::size_t end_by_indentation(const ScanLines& lines, std::size_t start) {
  std::size_t start_indent = indent_of(lines.raw[start]);
  std::size_t end = start;
  for (std::size_t i = start + 1; i < lines.raw.size(); ++i) {
    if (is_blank(lines.raw[i])) continue;
    bool deeper = indent_of(lines.raw[i]) > start_indent;
    if (lines.syntax) {
      if (lines.continues[i]) {
        end = i;
        continue;
      }
      if (is_blank(lines.code[i])) {  // only a comment
        if (deeper) end = i;
        continue;
      }
    }
    if (!deeper) break;
    end = i;
  }
  return end;
}

// Where brace counts return to zero. Counting from the start of a line, a body ends at the first
// "}" that brings the count back to 0; with D the running count of "{" minus "}" over the whole
// text, that is the first "}" on or after the line whose D afterwards equals D at the line's start.
// Indexing every "}" by that value answers each body in O(log n), so nested or unclosed bodies
// do not make the scan quadratic.
class BraceIndex {
 public:
  explicit BraceIndex(const std::vector<std::string_view>& lines) {
    line_start_depth_.reserve(lines.size());
    long depth = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      line_start_depth_.push_back(depth);
      for (char c : lines[line]) {
        if (c == '{') {
          ++depth;
        } else if (c == '}') {
          --depth;
          closings_[depth].push_back(line);
        }
      }
    }
  }

  // The line of the "}" that closes a count started at the beginning of `line`, if any.
  std::optional<std::size_t> closing_line(std::size_t line) const {
    auto found = closings_.find(line_start_depth_[line]);
    if (found == closings_.end()) return std::nullopt;
    auto at = std::lower_bound(found->second.begin(), found->second.end(), line);
    if (at == found->second.end()) return std::nullopt;
    return *at;
  }

 private:
  std::vector<long> line_start_depth_;
  std::unordered_map<long, std::vector<std::size_t>> closings_;
};

// A declaration that starts on the line (as recognised in its code).
bool declares(const ScanLines& lines, std::size_t line) {
  std::string_view t = trim(lines.code[line]);
  return !skipped_line(t) && recognize(t).has_value();
}

// 0-based index of the last line of the symbol starting at `start` (0-based).
std::size_t find_end_line(const ScanLines& lines, std::size_t start, std::string_view kind,
                          std::optional<BraceIndex>& braces) {
  // Python bodies are blocks of deeper lines: a dict literal's "}" or a ";" inside one is no end.
  if (lines.syntax && lines.syntax->indented_blocks && kind == "function") return end_by_indentation(lines, start);
  // A type alias, constant or enum written without a closing ";" does not run on into the body
  // of the declaration below it.
  bool stops_at_declarations = lines.syntax && (kind == "type" || kind == "const" || kind == "enum");
  std::size_t look_end = std::min(lines.raw.size(), start + kLookAheadLines);
  for (std::size_t i = start; i < look_end; ++i) {
    if (stops_at_declarations && i > start && declares(lines, i)) break;
    std::string_view t = trim(lines.counted[i]);
    if (contains(t, "{")) {
      if (!braces) braces.emplace(lines.counted);
      if (std::optional<std::size_t> end = braces->closing_line(i)) return *end;
      // The body never closes: cover what remains, up to 80 lines past the start.
      return std::min(lines.raw.size(), start + 1 + kUnclosedBodyLines) - 1;
    }
    if (contains(t, ";")) return i;
  }
  if (kind == "class" || kind == "function") return end_by_indentation(lines, start);
  // A constant whose value is a long literal without a closing ";" ends where the literal does.
  std::size_t end = start;
  while (lines.syntax && end + 1 < lines.raw.size() && lines.continues[end + 1]) ++end;
  return end;
}

std::vector<SourceSymbol> extract(const ScanLines& lines) {
  // Languages with rules of their own; every other one keeps the line rules below.
  if (lines.syntax && lines.syntax->family != SourceFamily::other) {
    return extract_language_symbols(CodeLines{lines.raw, lines.code, lines.counted, lines.continues},
                                    lines.syntax->family);
  }
  std::vector<SourceSymbol> symbols;
  std::optional<BraceIndex> braces;  // built on the first body that opens with "{"
  std::size_t index = 0;
  while (index < lines.raw.size()) {
    std::string_view t = trim(lines.code[index]);
    std::optional<Recognized> found = skipped_line(t) ? std::nullopt : recognize(t);
    if (!found) {
      ++index;
      continue;
    }
    std::size_t end = find_end_line(lines, index, found->kind, braces);
    symbols.push_back({std::move(found->name), std::string(found->kind), static_cast<std::uint32_t>(index + 1),
                       static_cast<std::uint32_t>(end + 1)});
    // Members of classes and structs are symbols of their own; other bodies are skipped.
    bool scan_inside = found->kind == "class" || found->kind == "struct";
    index = scan_inside ? index + 1 : std::max(end, index) + 1;
  }
  return symbols;
}

}  // namespace

bool is_symbol_keyword(std::string_view word) {
  while (starts_with(word, "~")) word.remove_prefix(1);
  return keyword_table().count(word) > 0;
}

std::size_t symbol_keyword_count() { return keyword_table().size(); }

std::optional<std::string> identifier_after_prefix(std::string_view text) {
  std::string_view trimmed = trim(text);
  std::size_t length = 0;
  while (length < trimmed.size()) {
    char c = trimmed[length];
    if (!is_ascii_alnum(c) && c != '_' && c != '$' && c != ':' && c != '~') break;
    ++length;
  }
  if (length == 0) return std::nullopt;
  return std::string(trimmed.substr(0, length));
}

std::vector<SourceSymbol> extract_symbols(std::string_view text) { return extract(ScanLines(text, std::nullopt)); }

std::vector<SourceSymbol> extract_symbols(std::string_view text, const SourceSyntax& syntax) {
  return extract(ScanLines(text, syntax));
}

bool file_has_declarations(const std::filesystem::path& file) {
  static const std::unordered_set<std::string_view> without = {
      "md",   "markdown", "mdown", "mkd", "rst",  "adoc", "asciidoc", "txt",  "text", "json", "jsonc",
      "json5", "yaml",    "yml",   "toml", "xml", "csv",  "tsv",      "ini",  "cfg",  "conf", "lock",
      "log",  "svg",
  };
  std::string name = file.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    // "README", "COPYING", "BUGS": a document, not a program.
    bool letters = false;
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') {
        letters = true;
      } else if (!(c >= '0' && c <= '9') && c != '_' && c != '-') {
        return true;
      }
    }
    return !letters;
  }
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return without.count(extension) == 0;
}

std::vector<SourceSymbol> extract_file_symbols(const std::filesystem::path& file, std::string_view text) {
  if (!file_has_declarations(file)) return {};
  return extract(ScanLines(text, source_syntax_for_path(file)));
}

std::uint32_t symbol_rank_score(const SourceSymbol& symbol) {
  static const std::array<std::string_view, 5> type_like = {"type", "enum", "class", "struct", "interface"};
  std::uint32_t weight = 100;
  if (std::find(type_like.begin(), type_like.end(), symbol.kind) != type_like.end()) {
    weight = 1000;
  } else if (symbol.kind == "function") {
    weight = 500;
  }
  std::uint32_t span = symbol.end_line < symbol.start_line ? 1 : symbol.end_line - symbol.start_line + 1;
  return weight + std::min<std::uint32_t>(span, 100);
}

std::vector<SourceSymbol> rank_symbols(std::vector<SourceSymbol> symbols) {
  std::stable_sort(symbols.begin(), symbols.end(), [](const SourceSymbol& a, const SourceSymbol& b) {
    return symbol_rank_score(a) > symbol_rank_score(b);
  });
  return symbols;
}

}  // namespace lf
