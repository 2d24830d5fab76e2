#include "services/symbols/source_lexing.h"

#include <unordered_map>

#include "core/text.h"

namespace lf {

namespace {

enum class Literal { code, block_comment, triple_double, triple_single, backtick };

// A frame of the lexer's stack. The bottom frame is plain code; a "${" inside a backtick string
// pushes a code frame of its own, which its matching "}" pops.
struct Frame {
  Literal literal = Literal::code;
  std::size_t braces = 0;  // open "{" of a template expression
};

bool at(std::string_view line, std::size_t pos, std::string_view text) { return line.substr(pos, text.size()) == text; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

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

  // Blank `count` bytes from `from`: in the code view always, in the counted view inside a long literal.
  void blank(LexedLine& out, std::size_t from, std::size_t count, bool counted_too) const {
    for (std::size_t k = from; k < from + count && k < out.code.size(); ++k) {
      out.code[k] = ' ';
      if (counted_too) out.counted[k] = ' ';
    }
  }

  std::size_t open(LexedLine& out, std::size_t i, Literal literal, std::size_t width) {
    blank(out, i, width, true);
    stack_.push_back({literal, 0});
    return i + width;
  }

  std::size_t close(LexedLine& out, std::size_t i, std::size_t width) {
    blank(out, i, width, true);
    stack_.pop_back();
    return i + width;
  }

  std::size_t step(std::string_view line, std::size_t i, LexedLine& out) {
    switch (stack_.back().literal) {
      case Literal::block_comment:
        if (at(line, i, "*/")) return close(out, i, 2);
        blank(out, i, 1, true);
        return i + 1;
      case Literal::triple_double:
      case Literal::triple_single: {
        std::string_view closing = stack_.back().literal == Literal::triple_double ? "\"\"\"" : "'''";
        if (line[i] == '\\') {
          blank(out, i, 2, true);
          return i + 2;
        }
        if (at(line, i, closing)) return close(out, i, 3);
        blank(out, i, 1, true);
        return i + 1;
      }
      case Literal::backtick:
        if (line[i] == '\\') {
          blank(out, i, 2, true);
          return i + 2;
        }
        if (line[i] == '`') return close(out, i, 1);
        if (syntax_.template_expressions && at(line, i, "${")) return open(out, i, Literal::code, 2);
        blank(out, i, 1, true);
        return i + 1;
      case Literal::code:
        return step_code(line, i, out);
    }
    return i + 1;
  }

  std::size_t step_code(std::string_view line, std::size_t i, LexedLine& out) {
    bool in_long = inside_long();
    char c = line[i];
    if ((syntax_.hash_comments && c == '#') || (syntax_.slash_comments && at(line, i, "//"))) {
      blank(out, i, line.size() - i, in_long);
      return line.size();
    }
    // "\/*" is an escaped slash in a regular expression, not a comment.
    if (syntax_.slash_comments && at(line, i, "/*") && !(i > 0 && line[i - 1] == '\\')) {
      return open(out, i, Literal::block_comment, 2);
    }
    if (syntax_.triple_double_quotes && at(line, i, "\"\"\"")) return open(out, i, Literal::triple_double, 3);
    if (syntax_.triple_single_quotes && at(line, i, "'''")) return open(out, i, Literal::triple_single, 3);
    if (syntax_.backtick_strings && c == '`') return open(out, i, Literal::backtick, 1);
    if (c == '"' || (syntax_.single_quote_strings && c == '\'')) {
      // A one-line string: its content is blanked for recognition; an unclosed one ends with the line.
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != c) j += line[j] == '\\' ? 2 : 1;
      std::size_t end = std::min(j, line.size());
      if (in_long) blank(out, i, 1, true);
      blank(out, i + 1, end - (i + 1), in_long);
      if (j >= line.size()) return line.size();
      if (in_long) blank(out, j, 1, true);
      return j + 1;
    }
    if (syntax_.regex_literals && c == '/' && regex_may_start(line, i)) {
      // A regular expression's quotes and backticks open nothing; one that does not close on its
      // line was a division after all.
      if (std::optional<std::size_t> end = regex_end(line, i)) {
        blank(out, i + 1, *end - (i + 1), in_long);
        if (in_long) {
          blank(out, i, 1, true);
          blank(out, *end, 1, true);
        }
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
      blank(out, i, 1, true);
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
    python.hash_comments = true;
    python.single_quote_strings = true;
    python.triple_double_quotes = true;
    python.triple_single_quotes = true;
    python.indented_blocks = true;
    for (const char* extension : {"py", "pyi", "pyw"}) table[extension] = python;

    SourceSyntax script = c_family(true);
    script.backtick_strings = true;
    script.template_expressions = true;
    script.regex_literals = true;
    for (const char* extension : {"js", "jsx", "mjs", "cjs", "ts", "tsx", "mts", "cts"}) table[extension] = script;

    SourceSyntax go = c_family(true);
    go.backtick_strings = true;
    table["go"] = go;

    for (const char* extension : {"c", "h", "cc", "cpp", "cxx", "hpp", "hxx", "hh", "cu", "m", "mm", "cs", "php"}) {
      table[extension] = c_family(true);
    }
    table["rs"] = c_family(false);  // "'" also starts a lifetime

    SourceSyntax text_blocks = c_family(true);  // """ text blocks and raw strings
    text_blocks.triple_double_quotes = true;
    for (const char* extension : {"java", "kt", "kts"}) table[extension] = text_blocks;
    SourceSyntax no_single = c_family(false);
    no_single.triple_double_quotes = true;
    for (const char* extension : {"swift", "scala", "sc"}) table[extension] = no_single;
    SourceSyntax dart = text_blocks;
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
