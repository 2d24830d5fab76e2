#include "services/symbols/source_lexing.h"

#include <algorithm>
#include <unordered_map>

#include "core/text.h"

namespace lf {

namespace {

enum class Literal { code, block_comment, quoted, backtick };

// A frame of the lexer's stack. The bottom frame is plain code; a "${" inside a backtick string
// pushes a code frame of its own, which its matching "}" pops. A quoted frame is a string that may
// run across lines, closed by `closing`.
struct Frame {
  Literal literal = Literal::code;
  std::size_t braces = 0;  // open "{" of a template expression
  std::string closing;     // of a quoted frame
  bool escapes = true;     // "\" escapes the next byte
  bool doubled = false;    // a doubled closing quote stands for one quote (C# verbatim strings)
};

Frame frame_of(Literal literal) {
  Frame frame;
  frame.literal = literal;
  return frame;
}

bool at(std::string_view line, std::size_t pos, std::string_view text) { return line.substr(pos, text.size()) == text; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool word_before(std::string_view line, std::size_t pos) { return pos > 0 && is_word_byte(line[pos - 1]); }

// Whether a "/" at `pos` begins a regular expression rather than dividing: it stands where an
// operand begins (after an operator, an opening bracket, a separator, a keyword such as return,
// or at the start of the line).
bool regex_may_start(std::string_view line, std::size_t pos) {
  std::size_t before = pos;
  while (before > 0 && (line[before - 1] == ' ' || line[before - 1] == '\t')) --before;
  if (before == 0) return true;
  char previous = line[before - 1];
  if (std::string_view("(,=:[!&|?{};+-*%<>~^").find(previous) != std::string_view::npos) return true;
  if (!is_word_byte(previous)) return false;
  std::size_t start = before;
  while (start > 0 && is_word_byte(line[start - 1])) --start;
  std::string_view word = line.substr(start, before - start);
  for (std::string_view keyword : {"return", "typeof", "case", "do", "else", "in", "of", "void", "yield", "await",
                                   "delete", "instanceof", "throw"}) {
    if (word == keyword) return true;
  }
  return false;
}

// The position of the "/" closing a regular expression opened at `pos`, if the line holds one.
std::optional<std::size_t> regex_end(std::string_view line, std::size_t pos) {
  bool in_class = false;
  for (std::size_t j = pos + 1; j < line.size(); ++j) {
    char c = line[j];
    if (c == '\\') {
      ++j;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
    } else if (c == '/') {
      return j;
    }
  }
  return std::nullopt;
}

// The width of a Rust character literal starting with the "'" at `pos` ('a', '{', '\n', '\u{7f}',
// and b'x' after its "b"), or none for a lifetime or loop label such as 'a or 'static.
std::optional<std::size_t> rust_char_width(std::string_view line, std::size_t pos) {
  std::size_t j = pos + 1;
  if (j >= line.size()) return std::nullopt;
  if (line[j] == '\\') {
    for (std::size_t k = j + 2; k < line.size() && k < j + 12; ++k) {
      if (line[k] == '\'') return k + 1 - pos;
    }
    return std::nullopt;
  }
  std::size_t after = j;  // one code point, then the closing quote
  next_code_point(line, after);
  if (after < line.size() && line[after] == '\'') return after + 1 - pos;
  return std::nullopt;
}

// Whether the "'" at `pos` stands inside a number (a digit separator): the run of letters, digits
// and separators before it begins with a digit.
bool inside_number(std::string_view line, std::size_t pos) {
  std::size_t start = pos;
  while (start > 0 && (is_word_byte(line[start - 1]) || line[start - 1] == '\'') && line[start - 1] != '$') --start;
  return start < pos && line[start] >= '0' && line[start] <= '9';
}

class Lexer {
 public:
  explicit Lexer(const SourceSyntax& syntax) : syntax_(syntax) { stack_.push_back({}); }

  LexedLine lex(std::string_view line) {
    LexedLine out{std::string(line), std::string(line), stack_.size() > 1 || brackets_ > 0 || continued_};
    std::size_t i = 0;
    while (i < line.size()) i = step(line, i, out);
    continued_ = syntax_.indented_blocks && stack_.size() == 1 && !trim_end(out.code).empty() &&
                 trim_end(out.code).back() == '\\';
    return out;
  }

 private:
  bool inside_long() const { return stack_.size() > 1; }

  // Blank `count` bytes from `from`: in the counted view always, in the code view unless they are
  // the quotes of a one-line string (which show that a string stood there).
  static void blank(LexedLine& out, std::size_t from, std::size_t count, bool code_too = true) {
    for (std::size_t k = from; k < from + count && k < out.code.size(); ++k) {
      if (code_too) out.code[k] = ' ';
      out.counted[k] = ' ';
    }
  }

  std::size_t open(LexedLine& out, std::size_t i, std::size_t width, Frame frame) {
    blank(out, i, width);
    stack_.push_back(std::move(frame));
    return i + width;
  }

  std::size_t open_quoted(LexedLine& out, std::size_t i, std::size_t width, std::string closing, bool escapes,
                          bool doubled = false) {
    Frame frame = frame_of(Literal::quoted);
    frame.closing = std::move(closing);
    frame.escapes = escapes;
    frame.doubled = doubled;
    return open(out, i, width, std::move(frame));
  }

  std::size_t close(LexedLine& out, std::size_t i, std::size_t width) {
    blank(out, i, width);
    stack_.pop_back();
    return i + width;
  }

  std::size_t step(std::string_view line, std::size_t i, LexedLine& out) {
    Frame& frame = stack_.back();
    switch (frame.literal) {
      case Literal::block_comment:
        if (at(line, i, "*/")) return close(out, i, 2);
        blank(out, i, 1);
        return i + 1;
      case Literal::quoted:
        if (frame.escapes && line[i] == '\\') {
          blank(out, i, 2);
          return i + 2;
        }
        if (at(line, i, frame.closing)) {
          std::size_t width = frame.closing.size();
          if (frame.doubled && at(line, i + width, frame.closing)) {
            blank(out, i, 2 * width);
            return i + 2 * width;
          }
          return close(out, i, width);
        }
        blank(out, i, 1);
        return i + 1;
      case Literal::backtick:
        if (syntax_.backtick_escapes && line[i] == '\\') {
          blank(out, i, 2);
          return i + 2;
        }
        if (line[i] == '`') return close(out, i, 1);
        if (syntax_.template_expressions && at(line, i, "${")) return open(out, i, 2, frame_of(Literal::code));
        blank(out, i, 1);
        return i + 1;
      case Literal::code:
        return step_code(line, i, out);
    }
    return i + 1;
  }

  // The string forms that begin with a prefix or a delimiter of their own (Rust raw strings and
  // characters, C++ raw strings, C# verbatim strings): the position after what was read, or none
  // when nothing of the kind starts at `i`.
  std::optional<std::size_t> prefixed_literal(std::string_view line, std::size_t i, LexedLine& out) {
    char c = line[i];
    if (syntax_.rust_literals && !word_before(line, i) && (c == 'r' || (c == 'b' && at(line, i + 1, "r")))) {
      std::size_t j = i + (c == 'b' ? 2 : 1);
      std::size_t hashes = 0;
      while (j < line.size() && line[j] == '#') ++j, ++hashes;
      if (j < line.size() && line[j] == '"') return open_quoted(out, i, j + 1 - i, "\"" + std::string(hashes, '#'), false);
    }
    if (syntax_.rust_literals && c == '\'') {
      // A character literal is blanked whole; the quote of a lifetime is code.
      if (std::optional<std::size_t> width = rust_char_width(line, i)) {
        blank(out, i, *width);
        return i + *width;
      }
      return i + 1;
    }
    if (syntax_.cpp_raw_strings && (c == 'R' || c == 'u' || c == 'U' || c == 'L') && !word_before(line, i)) {
      std::size_t j = i;
      if (at(line, j, "u8")) {
        j += 2;
      } else if (c != 'R') {
        ++j;
      }
      if (at(line, j, "R\"")) {
        std::size_t delimiter_start = j + 2;
        std::size_t paren = line.find('(', delimiter_start);
        if (paren != std::string_view::npos && paren - delimiter_start <= 16) {
          std::string delimiter(line.substr(delimiter_start, paren - delimiter_start));
          if (delimiter.find_first_of(" )\\\t\"") == std::string::npos) {
            return open_quoted(out, i, paren + 1 - i, ")" + delimiter + "\"", false);
          }
        }
      }
    }
    if (syntax_.verbatim_strings && (c == '@' || c == '$')) {
      std::size_t j = i;
      while (j < line.size() && j < i + 2 && (line[j] == '@' || line[j] == '$')) ++j;
      if (line.substr(i, j - i).find('@') != std::string_view::npos && j < line.size() && line[j] == '"') {
        return open_quoted(out, i, j + 1 - i, "\"", false, true);
      }
    }
    return std::nullopt;
  }

  std::size_t step_code(std::string_view line, std::size_t i, LexedLine& out) {
    bool in_long = inside_long();
    char c = line[i];
    if ((syntax_.hash_comments && c == '#') || (syntax_.slash_comments && at(line, i, "//"))) {
      blank(out, i, line.size() - i);
      return line.size();
    }
    // "\/*" is an escaped slash in a regular expression, not a comment.
    if (syntax_.slash_comments && at(line, i, "/*") && !(i > 0 && line[i - 1] == '\\')) {
      return open(out, i, 2, frame_of(Literal::block_comment));
    }
    if (syntax_.triple_double_quotes && at(line, i, "\"\"\"")) {
      return open_quoted(out, i, 3, "\"\"\"", syntax_.triple_quote_escapes);
    }
    if (syntax_.triple_single_quotes && at(line, i, "'''")) {
      return open_quoted(out, i, 3, "'''", syntax_.triple_quote_escapes);
    }
    if (syntax_.backtick_strings && c == '`') return open(out, i, 1, frame_of(Literal::backtick));
    if (std::optional<std::size_t> next = prefixed_literal(line, i, out)) return *next;
    if (c == '"' && syntax_.multiline_double_quotes) return open_quoted(out, i, 1, "\"", true);
    if (c == '\'' && syntax_.digit_separators && inside_number(line, i)) return i + 1;
    if (c == '"' || (syntax_.single_quote_strings && c == '\'')) {
      // A one-line string: its content is blanked; an unclosed one ends with the line.
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != c) j += line[j] == '\\' ? 2 : 1;
      std::size_t end = std::min(j, line.size());
      blank(out, i, 1, in_long);
      blank(out, i + 1, end - (i + 1));
      if (j >= line.size()) return line.size();
      blank(out, j, 1, in_long);
      return j + 1;
    }
    if (syntax_.regex_literals && c == '/' && regex_may_start(line, i)) {
      // A regular expression's quotes and backticks open nothing; one that does not close on its
      // line was a division after all.
      if (std::optional<std::size_t> end = regex_end(line, i)) {
        blank(out, i + 1, *end - (i + 1));
        blank(out, i, 1, in_long);
        blank(out, *end, 1, in_long);
        return *end + 1;
      }
    }
    if (in_long) {
      // Code inside a template expression: part of the literal, but its braces nest.
      Frame& frame = stack_.back();
      if (c == '{') {
        ++frame.braces;
      } else if (c == '}') {
        if (frame.braces == 0) return close(out, i, 1);
        --frame.braces;
      }
      blank(out, i, 1);
      return i + 1;
    }
    if (syntax_.indented_blocks) {
      if (c == '(' || c == '[' || c == '{') ++brackets_;
      if ((c == ')' || c == ']' || c == '}') && brackets_ > 0) --brackets_;
    }
    return i + 1;
  }

  SourceSyntax syntax_;
  std::vector<Frame> stack_;
  std::size_t brackets_ = 0;  // open brackets of indentation-structured code
  bool continued_ = false;    // the previous line ended in "\"
};

SourceSyntax c_family(bool single_quotes) {
  SourceSyntax syntax;
  syntax.slash_comments = true;
  syntax.single_quote_strings = single_quotes;
  return syntax;
}

}  // namespace

std::optional<SourceSyntax> source_syntax_for_path(const std::filesystem::path& file) {
  static const std::unordered_map<std::string, SourceSyntax> by_extension = [] {
    std::unordered_map<std::string, SourceSyntax> table;
    SourceSyntax python;
    python.family = SourceFamily::python;
    python.hash_comments = true;
    python.single_quote_strings = true;
    python.triple_double_quotes = true;
    python.triple_single_quotes = true;
    python.indented_blocks = true;
    for (const char* extension : {"py", "pyi", "pyw"}) table[extension] = python;

    SourceSyntax script = c_family(true);
    script.family = SourceFamily::script;
    script.backtick_strings = true;
    script.template_expressions = true;
    script.regex_literals = true;
    for (const char* extension : {"js", "jsx", "mjs", "cjs", "ts", "tsx", "mts", "cts"}) table[extension] = script;

    SourceSyntax go = c_family(true);  // '…' is a rune
    go.family = SourceFamily::go;
    go.backtick_strings = true;
    go.backtick_escapes = false;  // raw strings: a "\" before the closing backquote is text
    table["go"] = go;

    SourceSyntax c_like = c_family(true);
    c_like.family = SourceFamily::c_like;
    c_like.cpp_raw_strings = true;
    c_like.digit_separators = true;
    for (const char* extension : {"c", "h", "cc", "cpp", "cxx", "c++", "hpp", "hxx", "hh", "h++", "ipp", "inl", "cu",
                                  "cuh"}) {
      table[extension] = c_like;
    }
    for (const char* extension : {"m", "mm", "php"}) table[extension] = c_family(true);
    SourceSyntax csharp = c_family(true);
    csharp.verbatim_strings = true;
    csharp.triple_double_quotes = true;  // raw string literals, without escapes
    csharp.triple_quote_escapes = false;
    table["cs"] = csharp;

    SourceSyntax rust = c_family(false);  // "'" also starts a lifetime
    rust.family = SourceFamily::rust;
    rust.rust_literals = true;
    rust.multiline_double_quotes = true;
    table["rs"] = rust;

    SourceSyntax java = c_family(true);  // """ text blocks, with escapes
    java.triple_double_quotes = true;
    table["java"] = java;
    SourceSyntax kotlin = java;  // """ raw strings, without escapes
    kotlin.triple_quote_escapes = false;
    for (const char* extension : {"kt", "kts"}) table[extension] = kotlin;
    SourceSyntax no_single = c_family(false);
    no_single.triple_double_quotes = true;
    for (const char* extension : {"swift", "scala", "sc"}) table[extension] = no_single;
    SourceSyntax dart = java;
    dart.triple_single_quotes = true;
    table["dart"] = dart;
    return table;
  }();

  std::string name = file.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = to_lower_ascii(name.substr(dot + 1));
  auto found = by_extension.find(extension);
  if (found == by_extension.end()) return std::nullopt;
  return found->second;
}

std::vector<LexedLine> lex_source_lines(const std::vector<std::string_view>& lines, const SourceSyntax& syntax) {
  Lexer lexer(syntax);
  std::vector<LexedLine> lexed;
  lexed.reserve(lines.size());
  for (std::string_view line : lines) lexed.push_back(lexer.lex(line));
  return lexed;
}

}  // namespace lf
