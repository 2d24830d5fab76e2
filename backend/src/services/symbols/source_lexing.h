#pragma once

// Just enough lexing to tell code from text: which parts of each line lie inside strings and
// comments. Prose in docstrings, block comments and template literals reads like declarations to
// the line rules ("…a class is…"), and its braces and semicolons like the ends of bodies; the
// extractor looks at the code only. Per language family, chosen from the file's extension.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Languages whose declarations the extractor reads with rules of their own (language_symbols.h);
// files of every other language keep the plain line rules.
enum class SourceFamily { other, c_like, go, rust, script, python };

struct SourceSyntax {
  SourceFamily family = SourceFamily::other;
  bool hash_comments = false;         // "#" to the end of the line (Python)
  bool slash_comments = false;        // "//" to the end of the line, and "/* … */"
  bool single_quote_strings = false;  // '…' (not in Rust, where "'" also starts a lifetime)
  bool triple_double_quotes = false;  // """…""", across lines
  bool triple_single_quotes = false;  // '''…''', across lines
  bool backtick_strings = false;      // `…`, across lines (template literals, Go raw strings)
  bool backtick_escapes = true;       // "\" escapes in backtick strings (not in Go's raw strings)
  bool triple_quote_escapes = true;   // "\" escapes in triple-quoted strings (not in Kotlin's or C#'s raw ones)
  bool multiline_double_quotes = false;  // "…" may run across lines (Rust)
  bool rust_literals = false;         // r"…", r#"…"#, br"…", and '…' as a character only where it closes ('a is a lifetime)
  bool cpp_raw_strings = false;       // R"delim(…)delim", across lines, without escapes
  bool digit_separators = false;      // "'" inside a number separates digits (60'000, 0xFF'FF)
  bool verbatim_strings = false;      // C# @"…" and $@"…": across lines, "" for a quote, no escapes
  bool template_expressions = false;  // "${…}" inside backtick strings, which may hold further strings
  bool regex_literals = false;        // /…/ where an operand begins (JavaScript, TypeScript)
  bool indented_blocks = false;       // bodies end by indentation, whatever braces they hold (Python)
};

// The syntax of a file by its extension; none for a language this lexer does not know, whose
// lines the extractor then reads as written.
std::optional<SourceSyntax> source_syntax_for_path(const std::filesystem::path& file);

struct LexedLine {
  // The line with the content of every string and comment blanked (delimiters of one-line strings
  // stay): what a declaration is recognised in.
  std::string code;
  // The line with every string, character and comment blanked, delimiters included: where braces
  // and semicolons end a body.
  std::string counted;
  // Whether the line begins inside a long literal, or inside brackets opened above, or after a
  // line ending in "\": it continues a statement rather than starting one.
  bool continues = false;
};

// One entry per line, byte positions unchanged (blanked bytes become spaces).
std::vector<LexedLine> lex_source_lines(const std::vector<std::string_view>& lines, const SourceSyntax& syntax);

}  // namespace lf
