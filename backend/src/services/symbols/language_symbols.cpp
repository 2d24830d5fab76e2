#include "services/symbols/language_symbols.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/text.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

namespace {

constexpr std::size_t kUnclosedBodyLines = 80;  // an unclosed body covers at most this many lines more
constexpr std::size_t kHeadLines = 40;          // a C, C++ or Rust head with neither body nor ";" ends on its line
constexpr std::size_t kValueLines = 12;         // lines read for the value of a TypeScript binding

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

std::size_t identifier_length(std::string_view text) {
  if (text.empty() || !is_identifier_start(text[0])) return 0;
  std::size_t length = 1;
  while (length < text.size() && is_identifier_char(text[length])) ++length;
  return length;
}

// The text after `keyword` at the start of `text` (leading white space removed), when the keyword
// stands there as a whole word.
std::optional<std::string_view> after_keyword(std::string_view text, std::string_view keyword) {
  if (!starts_with(text, keyword)) return std::nullopt;
  if (text.size() > keyword.size() && is_identifier_char(text[keyword.size()])) return std::nullopt;
  return trim_start(text.substr(keyword.size()));
}

// The text after the bracket group that opens `text` ("(", "[", "<" or "{"), white space removed;
// none when the group does not close in `text`. In "<…>" the ">" of "->" and "=>" closes nothing.
std::optional<std::string_view> after_group(std::string_view text) {
  if (text.empty()) return std::nullopt;
  char open = text[0];
  char close = open == '(' ? ')' : open == '[' ? ']' : open == '<' ? '>' : '}';
  long depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == open) {
      ++depth;
    } else if (c == close && !(open == '<' && i > 0 && (text[i - 1] == '-' || text[i - 1] == '='))) {
      if (--depth == 0) return trim_start(text.substr(i + 1));
    }
  }
  return std::nullopt;
}

// Removes every "<…>" group (template and generic arguments) from a C++ head.
std::string without_angle_groups(std::string_view text) {
  std::string out;
  long depth = 0;
  for (char c : text) {
    if (c == '<') {
      ++depth;
    } else if (c == '>' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out.push_back(c);
    }
  }
  return out;
}

enum class Scope { file, class_body, type_group };

// What a line declares: a listed symbol, or a block that is not listed itself (a namespace, an
// impl block, a Go type group) whose members are looked for, or whose body is only skipped.
struct Found {
  std::string name;  // empty: not listed
  std::string_view kind;
  bool members = false;  // look for declarations inside its body
  Scope inner = Scope::file;
  std::string owner;          // the class whose members are inside (C++ constructors)
  bool name_at_end = false;   // "typedef struct { … } name;": the name follows the body
};

Found listed(std::string name, std::string_view kind) {
  Found found;
  found.name = std::move(name);
  found.kind = kind;
  return found;
}

Found block(Scope inner = Scope::file) {
  Found found;
  found.members = true;
  found.inner = inner;
  return found;
}

Found skipped_body() { return Found{}; }

std::optional<Found> named(std::string_view text, std::string_view kind) {
  std::size_t length = identifier_length(text);
  if (length == 0) return std::nullopt;
  return listed(std::string(text.substr(0, length)), kind);
}

// ---- Go ----

// "Name [T any] struct {", "Name interface {", "Name = Other", "Name func(int) bool".
std::optional<Found> go_type_spec(std::string_view text) {
  std::size_t length = identifier_length(text);
  if (length == 0) return std::nullopt;
  std::string_view rest = trim_start(text.substr(length));
  if (starts_with(rest, "[")) rest = after_group(rest).value_or(rest);
  std::string_view kind = after_keyword(rest, "struct") ? "struct" : after_keyword(rest, "interface") ? "interface" : "type";
  return listed(std::string(text.substr(0, length)), kind);
}

std::optional<Found> recognize_go(std::string_view t, Scope scope) {
  if (scope == Scope::type_group) return go_type_spec(t);
  if (std::optional<std::string_view> rest = after_keyword(t, "func")) {
    std::string_view r = *rest;
    if (starts_with(r, "(")) {  // a receiver
      std::optional<std::string_view> after = after_group(r);
      if (!after) return std::nullopt;
      r = *after;
    }
    std::size_t length = identifier_length(r);
    if (length == 0 || length >= r.size() || (r[length] != '(' && r[length] != '[')) return std::nullopt;
    return listed(std::string(r.substr(0, length)), "function");
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "type")) {
    if (starts_with(*rest, "(")) return block(Scope::type_group);
    return go_type_spec(*rest);
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "const")) return named(*rest, "const");
  return std::nullopt;
}

// ---- Rust ----

std::optional<Found> recognize_rust(std::string_view t) {
  bool external = false;
  for (bool stripped = true; stripped;) {
    stripped = false;
    if (starts_with(t, "#[")) {
      std::optional<std::string_view> after = after_group(t.substr(1));
      if (!after) return std::nullopt;
      t = *after;
      stripped = true;
    }
    if (std::optional<std::string_view> rest = after_keyword(t, "pub")) {
      t = starts_with(*rest, "(") ? after_group(*rest).value_or(*rest) : *rest;
      stripped = true;
    }
    for (std::string_view qualifier : {"default", "async", "unsafe", "extern"}) {
      if (std::optional<std::string_view> rest = after_keyword(t, qualifier)) {
        t = *rest;
        external = external || qualifier == "extern";
        stripped = true;
      }
    }
    if (std::optional<std::string_view> rest = after_keyword(t, "const")) {
      for (std::string_view next : {"fn", "unsafe", "async", "extern"}) {
        if (after_keyword(*rest, next)) {
          t = *rest;
          stripped = true;
        }
      }
    }
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "fn")) {
    std::size_t length = identifier_length(*rest);
    if (length == 0 || length >= rest->size() || ((*rest)[length] != '(' && (*rest)[length] != '<')) return std::nullopt;
    return listed(std::string(rest->substr(0, length)), "function");
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "struct")) return named(*rest, "struct");
  if (std::optional<std::string_view> rest = after_keyword(t, "union")) return named(*rest, "struct");
  if (std::optional<std::string_view> rest = after_keyword(t, "enum")) return named(*rest, "enum");
  if (std::optional<std::string_view> rest = after_keyword(t, "trait")) {
    std::optional<Found> found = named(*rest, "interface");
    if (found) found->members = true;
    return found;
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "type")) return named(*rest, "type");
  if (after_keyword(t, "impl")) return block();
  if (std::optional<std::string_view> rest = after_keyword(t, "mod")) {
    if (contains(*rest, ";")) return std::nullopt;
    return block();
  }
  if (external && starts_with(t, "{")) return block();
  for (std::string_view keyword : {"const", "static"}) {
    if (std::optional<std::string_view> rest = after_keyword(t, keyword)) {
      std::string_view r = after_keyword(*rest, "mut").value_or(*rest);
      std::optional<Found> found = named(r, "const");
      if (found && found->name != "_") return found;
      return std::nullopt;
    }
  }
  if (starts_with(t, "macro_rules!")) return skipped_body();
  return std::nullopt;
}

// ---- C and C++ ----

bool is_statement_word(std::string_view word) {
  for (std::string_view statement : {"return", "throw", "delete", "new", "else", "case", "goto", "sizeof", "if",
                                     "while", "for", "switch", "catch", "do", "co_return", "co_await", "co_yield"}) {
    if (word == statement) return true;
  }
  return false;
}

// The name of a typedef without a body: "typedef int (*handler_t)(int);" → handler_t,
// "typedef struct node node_t;" → node_t, "typedef char name_t[16];" → name_t.
std::optional<std::string> typedef_name(std::string_view text) {
  std::size_t pointer = text.find("(*");
  if (pointer != std::string_view::npos) {
    std::string_view r = trim_start(text.substr(pointer + 2));
    std::size_t length = identifier_length(r);
    if (length > 0) return std::string(r.substr(0, length));
  }
  std::size_t semicolon = text.find(';');
  std::string_view head = trim_end(text.substr(0, semicolon));
  if (ends_with(head, "]")) head = trim_end(head.substr(0, head.rfind('[')));
  std::size_t start = head.size();
  while (start > 0 && is_identifier_char(head[start - 1])) --start;
  if (start == head.size()) return std::nullopt;
  return std::string(head.substr(start));
}

// The line before `index` that holds code, trimmed; empty when there is none.
std::string_view previous_code(const CodeLines& lines, std::size_t index) {
  while (index > 0) {
    --index;
    std::string_view t = trim(lines.code[index]);
    if (!t.empty()) return t;
  }
  return {};
}

// A function definition or declaration: a head before "(" that ends in the name and holds a
// return type or a qualified name before it; in a class also a constructor; at the margin of a
// file also a name whose return type stands alone on the line above ("static int\nname(void)").
std::optional<Found> c_function(std::string_view t, Scope scope, std::string_view owner, const CodeLines& lines,
                                std::size_t index) {
  std::size_t paren = t.find('(');
  if (paren == std::string_view::npos) return std::nullopt;
  std::string head_text = without_angle_groups(trim(t.substr(0, paren)));
  std::string_view head = trim(head_text);
  if (head.empty() || contains(head, "operator")) return std::nullopt;
  for (std::string_view refused : {"=", ".", "->", ",", "\"", "'", "[", "]"}) {
    if (contains(head, refused) && !(refused == "[" && starts_with(head, "[["))) return std::nullopt;
  }
  std::size_t token_start = head.find_last_of(" \t");
  std::string_view token = token_start == std::string_view::npos ? head : head.substr(token_start + 1);
  std::string_view first_word = head.substr(0, identifier_length(head));
  if (is_statement_word(first_word)) return std::nullopt;
  while (starts_with(token, "*") || starts_with(token, "&")) token.remove_prefix(1);
  std::size_t length = 0;
  while (length < token.size() && (is_identifier_char(token[length]) || token[length] == ':' || token[length] == '~') &&
         token[length] != '$') {
    ++length;
  }
  std::string name(token.substr(0, length));
  if (name.empty() || length != token.size() || is_symbol_keyword(name) || is_statement_word(name)) return std::nullopt;
  bool typed = token_start != std::string_view::npos;
  bool constructor = scope == Scope::class_body && !owner.empty() && (name == owner || name == "~" + std::string(owner));
  bool margin_definition = false;
  if (!typed && scope == Scope::file && !lines.raw[index].empty() && !is_blank(lines.raw[index].substr(0, 1)) &&
      lines.raw[index][0] != '#') {
    std::string_view above = previous_code(lines, index);
    margin_definition = !above.empty() && (is_identifier_start(above[0]) || above[0] == '*') &&
                        std::string_view(";{}),=\\:").find(above.back()) == std::string_view::npos &&
                        !contains(above, "(");
  }
  if (contains(name, "::") || typed || starts_with(name, "~") || constructor || margin_definition) {
    return listed(std::move(name), "function");
  }
  return std::nullopt;
}

// "struct name {", "class name final : public base {", "enum class name : int {", "typedef struct {".
std::optional<Found> c_aggregate(std::string_view t, bool is_typedef, const CodeLines& lines, std::size_t index) {
  static constexpr std::pair<std::string_view, std::string_view> kAggregates[] = {
      {"class", "class"}, {"struct", "struct"}, {"union", "struct"}, {"enum", "enum"}};
  for (const auto& [keyword, kind] : kAggregates) {
    std::optional<std::string_view> rest = after_keyword(t, keyword);
    if (!rest) continue;
    std::string_view r = *rest;
    if (keyword == "enum") r = after_keyword(r, "class").value_or(after_keyword(r, "struct").value_or(r));
    while (starts_with(r, "[[") || starts_with(r, "alignas") || starts_with(r, "__attribute__") ||
           starts_with(r, "__declspec")) {
      std::size_t open = r.find_first_of("[(");
      std::optional<std::string_view> after = open == std::string_view::npos ? std::nullopt : after_group(r.substr(open));
      if (!after) return std::nullopt;
      r = *after;
    }
    std::size_t length = 0;
    while (length < r.size() && (is_identifier_char(r[length]) || r[length] == ':') && r[length] != '$') ++length;
    std::string_view name = r.substr(0, length);
    std::string_view after = trim_start(r.substr(length));
    // "class EXPORT name {": a macro word before the name.
    if (std::size_t second = identifier_length(after); second > 0 && after.substr(0, second) != "final") {
      std::string_view following = trim_start(after.substr(second));
      if (following.empty() || starts_with(following, "{") || (starts_with(following, ":") && !starts_with(following, "::"))) {
        name = after.substr(0, second);
        after = following;
      }
    }
    if (starts_with(after, "<")) after = after_group(after).value_or(after);
    if (std::optional<std::string_view> final_word = after_keyword(after, "final")) after = *final_word;
    bool opens = starts_with(after, "{") || (starts_with(after, ":") && !starts_with(after, "::"));
    if (after.empty()) {
      // The body may open on the next line.
      for (std::size_t next = index + 1; next < lines.code.size() && next <= index + 2; ++next) {
        std::string_view n = trim(lines.code[next]);
        if (n.empty()) continue;
        opens = starts_with(n, "{") || (starts_with(n, ":") && !starts_with(n, "::"));
        break;
      }
    }
    if (!opens) return std::nullopt;
    if (name.empty()) {
      if (!is_typedef || !starts_with(after, "{")) return std::nullopt;
      Found found = listed("", kind);
      found.name_at_end = true;
      return found;
    }
    Found found = listed(std::string(name), kind);
    if (kind != "enum") {
      found.members = true;
      found.inner = Scope::class_body;
      std::size_t last = name.rfind(':');
      found.owner = std::string(last == std::string_view::npos ? name : name.substr(last + 1));
    }
    return found;
  }
  return std::nullopt;
}

std::optional<Found> recognize_c(std::string_view t, Scope scope, std::string_view owner, const CodeLines& lines,
                                 std::size_t index) {
  if (t.empty() || std::string_view("#{})").find(t[0]) != std::string_view::npos) return std::nullopt;
  for (bool stripped = true; stripped;) {
    stripped = false;
    if (std::optional<std::string_view> rest = after_keyword(t, "template")) {
      if (!starts_with(*rest, "<")) return std::nullopt;
      std::optional<std::string_view> after = after_group(*rest);
      if (!after || after->empty()) return std::nullopt;  // the declaration follows on the next line
      t = *after;
      stripped = true;
    }
    if (starts_with(t, "[[")) {
      std::optional<std::string_view> after = after_group(t);
      if (!after) return std::nullopt;
      t = *after;
      stripped = true;
    }
    if (std::optional<std::string_view> rest = after_keyword(t, "export")) {
      t = *rest;
      stripped = true;
    }
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "extern")) {
    if (starts_with(*rest, "\"")) {
      std::size_t close = rest->find('"', 1);
      std::string_view after = close == std::string_view::npos ? std::string_view{} : trim_start(rest->substr(close + 1));
      if (starts_with(after, "{")) return block();
      t = after;
    }
  }
  std::string_view space = after_keyword(t, "inline").value_or(t);
  if (std::optional<std::string_view> rest = after_keyword(space, "namespace")) {
    if (contains(*rest, "=") || contains(*rest, ";")) return std::nullopt;
    return block();
  }
  std::optional<std::string_view> typedef_rest = after_keyword(t, "typedef");
  // "static struct config { … } config;" declares the struct config.
  std::string_view aggregate_text = typedef_rest.value_or(t);
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view storage : {"static", "const", "extern", "volatile", "constexpr", "inline"}) {
      if (std::optional<std::string_view> rest = after_keyword(aggregate_text, storage)) {
        aggregate_text = *rest;
        stripped = true;
      }
    }
  }
  if (std::optional<Found> aggregate = c_aggregate(aggregate_text, typedef_rest.has_value(), lines, index)) {
    return aggregate;
  }
  if (typedef_rest) {
    // A typedef may run over a few lines; its name stands before the ";".
    std::string joined(t);
    for (std::size_t next = index + 1; !contains(joined, ";") && next < lines.code.size() && next <= index + 8; ++next) {
      joined += ' ';
      joined += trim(lines.code[next]);
    }
    if (std::optional<std::string> name = typedef_name(joined)) return listed(std::move(*name), "type");
    return std::nullopt;
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "using")) {
    std::size_t length = identifier_length(*rest);
    if (length > 0 && starts_with(trim_start(rest->substr(length)), "=")) {
      return listed(std::string(rest->substr(0, length)), "type");
    }
    return std::nullopt;
  }
  return c_function(t, scope, owner, lines, index);
}

// ---- TypeScript and JavaScript ----

std::string_view without_words(std::string_view t, std::initializer_list<std::string_view> words) {
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view word : words) {
      std::optional<std::string_view> rest = after_keyword(t, word);
      // A member named like a modifier ("static(", "get:") keeps its name.
      if (rest && !rest->empty() && std::string_view("(:=?!<;,)").find(rest->front()) == std::string_view::npos) {
        t = *rest;
        stripped = true;
      }
    }
  }
  return t;
}

// The code of the line from `from` on, followed by the next lines' code: what a binding's type
// and value are read in.
std::string joined_code(const CodeLines& lines, std::size_t index, std::string_view from) {
  std::string joined(from);
  for (std::size_t next = index + 1; next < lines.code.size() && next <= index + kValueLines; ++next) {
    joined += ' ';
    joined += trim(lines.code[next]);
  }
  return joined;
}

// The value after the "=" of a binding whose name has been read ("name: Type = value"); none
// when there is no "=".
std::optional<std::string_view> binding_value(std::string_view rest) {
  long depth = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}' || c == '>') && !(c == '>' && i > 0 && rest[i - 1] == '=')) {
      if (--depth < 0) return std::nullopt;
    } else if (c == ';' && depth == 0) {
      return std::nullopt;
    } else if (c == '=' && depth == 0) {
      char next = i + 1 < rest.size() ? rest[i + 1] : ' ';
      if (next != '>' && next != '=') return trim_start(rest.substr(i + 1));
    }
  }
  return std::nullopt;
}

// Whether a value is a function: an arrow function or a function expression.
bool is_function_value(std::string_view value) {
  value = after_keyword(value, "async").value_or(value);
  if (after_keyword(value, "function")) return true;
  if (starts_with(value, "<")) {
    std::optional<std::string_view> after = after_group(value);
    if (!after) return false;
    value = *after;
  }
  if (starts_with(value, "(")) {
    std::optional<std::string_view> after = after_group(value);
    if (!after) return false;
    if (starts_with(*after, "=>")) return true;
    return starts_with(*after, ":") && contains(*after, "=>");  // a return type, then the arrow
  }
  std::size_t length = identifier_length(value);
  return length > 0 && starts_with(trim_start(value.substr(length)), "=>");
}

std::optional<Found> script_binding(std::string_view name_and_rest, bool constant, const CodeLines& lines,
                                    std::size_t index) {
  std::size_t length = identifier_length(name_and_rest);
  if (length == 0) return std::nullopt;
  std::string name(name_and_rest.substr(0, length));
  std::string joined = joined_code(lines, index, trim_start(name_and_rest.substr(length)));
  std::string_view rest = joined;
  if (starts_with(rest, "!") || starts_with(rest, "?")) rest.remove_prefix(1);
  if (std::optional<std::string_view> value = binding_value(rest); value && is_function_value(*value)) {
    return listed(std::move(name), "function");
  }
  if (constant) return listed(std::move(name), "const");
  return std::nullopt;
}

std::optional<Found> recognize_script_member(std::string_view t, const CodeLines& lines, std::size_t index) {
  if (starts_with(t, "@")) return std::nullopt;  // a decorator
  t = without_words(t, {"public", "private", "protected", "static", "readonly", "abstract", "override", "async",
                        "declare", "accessor"});
  if (std::optional<std::string_view> rest = after_keyword(t, "constructor"); rest && starts_with(*rest, "(")) {
    return listed("constructor", "function");
  }
  for (std::string_view accessor : {"get", "set"}) {
    std::optional<std::string_view> rest = after_keyword(t, accessor);
    if (rest && identifier_length(*rest) > 0) t = *rest;
  }
  if (starts_with(t, "*")) t = trim_start(t.substr(1));
  std::size_t length = identifier_length(t);
  if (length == 0) return std::nullopt;
  std::string_view rest = trim_start(t.substr(length));
  if (starts_with(rest, "?") || starts_with(rest, "!")) rest = trim_start(rest.substr(1));
  if (starts_with(rest, "(") || starts_with(rest, "<")) return listed(std::string(t.substr(0, length)), "function");
  if (starts_with(rest, ":") || starts_with(rest, "=")) {
    std::optional<Found> binding = script_binding(t, false, lines, index);
    if (binding) return binding;
  }
  return std::nullopt;
}

std::optional<Found> recognize_script(std::string_view t, Scope scope, const CodeLines& lines, std::size_t index) {
  if (scope == Scope::class_body) return recognize_script_member(t, lines, index);
  t = without_words(t, {"export", "default", "declare", "abstract", "async"});
  if (std::optional<std::string_view> rest = after_keyword(t, "function")) {
    std::string_view r = starts_with(*rest, "*") ? trim_start(rest->substr(1)) : *rest;
    return named(r, "function");
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "class")) {
    std::optional<Found> found = named(*rest, "class");
    if (!found) return std::nullopt;
    found->members = true;
    found->inner = Scope::class_body;
    return found;
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "interface")) return named(*rest, "interface");
  if (std::optional<std::string_view> rest = after_keyword(t, "type")) {
    std::size_t length = identifier_length(*rest);
    std::string_view after = trim_start(rest->substr(length));
    if (length > 0 && (starts_with(after, "=") || starts_with(after, "<"))) {
      return listed(std::string(rest->substr(0, length)), "type");
    }
    return std::nullopt;
  }
  std::string_view enum_rest = after_keyword(t, "const").value_or(t);
  if (std::optional<std::string_view> rest = after_keyword(enum_rest, "enum")) return named(*rest, "enum");
  for (std::string_view keyword : {"namespace", "module", "global"}) {
    // "namespace Name {", "declare module \"name\" {", "declare global {"; not "module.exports = {".
    std::optional<std::string_view> rest = after_keyword(t, keyword);
    if (rest && !rest->empty() && (is_identifier_start(rest->front()) || rest->front() == '"' || rest->front() == '\'' ||
                                   rest->front() == '{') && contains(t, "{")) {
      return block();
    }
  }
  for (std::string_view keyword : {"const", "let", "var"}) {
    if (std::optional<std::string_view> rest = after_keyword(t, keyword)) {
      return script_binding(*rest, keyword == "const", lines, index);
    }
  }
  return std::nullopt;
}

// ---- Python ----

std::optional<Found> recognize_python(std::string_view t) {
  t = after_keyword(t, "async").value_or(t);
  if (std::optional<std::string_view> rest = after_keyword(t, "def")) return named(*rest, "function");
  if (std::optional<std::string_view> rest = after_keyword(t, "class")) {
    std::optional<Found> found = named(*rest, "class");
    if (found) found->members = true;
    return found;
  }
  if (std::optional<std::string_view> rest = after_keyword(t, "type")) {
    std::size_t length = identifier_length(*rest);
    std::string_view after = trim_start(rest->substr(length));
    if (length > 0 && (starts_with(after, "=") || starts_with(after, "["))) {
      return listed(std::string(rest->substr(0, length)), "type");
    }
  }
  return std::nullopt;
}

// ---- ends ----

// Whether a statement of Go or TypeScript that is complete in brackets goes on after line `i`:
// the line ends in an operator or a separator, or (TypeScript) the next line begins with one.
bool goes_on(const CodeLines& lines, std::size_t i, SourceFamily family) {
  if (i + 1 < lines.code.size() && lines.continues[i + 1]) return true;  // the next line begins inside a literal
  std::string_view code = trim(lines.code[i]);
  if (code.empty()) return false;
  if (ends_with(code, "=>") || ends_with(code, "&&") || ends_with(code, "||")) return true;
  char last = code.back();
  if ((last == '+' && ends_with(code, "++")) || (last == '-' && ends_with(code, "--"))) return false;
  std::string_view operators = family == SourceFamily::go ? ",([{=+-*/%&|^<>!:." : ",([{=+-*/%&|^!?:.<";
  if (operators.find(last) != std::string_view::npos) return true;
  if (family != SourceFamily::script) return false;
  for (std::size_t next = i + 1; next < lines.code.size(); ++next) {
    std::string_view n = trim(lines.code[next]);
    if (n.empty()) continue;
    if (std::string_view(".?:|&+*/=,").find(n[0]) != std::string_view::npos) return true;
    for (std::string_view word : {"extends", "implements", "as", "satisfies"}) {
      if (after_keyword(n, word)) return true;
    }
    return false;
  }
  return false;
}

// Whether a "}" at `at` closing the declaration's outermost brace ends it: nothing but ";", ","
// or a closing bracket follows on the line.
bool ends_at_brace(std::string_view line, std::size_t at) {
  std::string_view rest = trim(line.substr(at + 1));
  return rest.empty() || std::string_view(";,)]").find(rest[0]) != std::string_view::npos;
}

// The last line of the declaration starting on `start`: where the body that opens at its own
// depth closes, or its ";" at that depth, or (Go, TypeScript) the end of a complete line; the line
// before the closing of the enclosing block when that comes first. An unclosed body covers at most
// 80 lines more.
std::size_t statement_end(const CodeLines& lines, std::size_t start, SourceFamily family) {
  bool line_ends = family == SourceFamily::go || family == SourceFamily::script;
  long depth = 0;
  for (std::size_t i = start; i < lines.counted.size(); ++i) {
    for (std::size_t at = 0; at < lines.counted[i].size(); ++at) {
      char c = lines.counted[i][at];
      if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if (c == ')' || c == ']' || c == '}') {
        --depth;
        if (depth < 0) return i > start ? i - 1 : start;
        // A body or literal closing at the declaration's own depth ends it, unless more of it
        // follows on the line ("{ id: string }[] =", "} | undefined {") or, in Go and TypeScript,
        // on the next ("| { kind: 'b' }"): there the end of the line decides.
        if (depth == 0 && c == '}' && !line_ends && ends_at_brace(lines.counted[i], at)) return i;
      } else if (c == ';' && depth == 0) {
        return i;
      }
    }
    if (depth != 0) continue;
    if (line_ends) {
      bool literal_tail = lines.continues[i] && !is_blank(lines.raw[i]);
      if ((!is_blank(lines.code[i]) || literal_tail) && !goes_on(lines, i, family)) return i;
    } else if (i + 1 - start >= kHeadLines) {
      return start;
    }
  }
  return std::min(lines.counted.size(), start + 1 + kUnclosedBodyLines) - 1;
}

std::size_t indent_of(std::string_view line) { return line.size() - trim_start(line).size(); }

// Python: the last line of the block deeper than the start line, lines that continue a statement
// (open brackets, long strings) and docstrings included; comment lines neither end nor extend it.
std::size_t indented_end(const CodeLines& lines, std::size_t start) {
  std::size_t start_indent = indent_of(lines.raw[start]);
  std::size_t end = start;
  for (std::size_t i = start + 1; i < lines.raw.size(); ++i) {
    if (is_blank(lines.raw[i])) continue;
    if (lines.continues[i]) {
      end = i;
      continue;
    }
    if (is_blank(lines.code[i]) && starts_with(trim(lines.raw[i]), "#")) continue;  // a comment
    if (indent_of(lines.raw[i]) <= start_indent) break;
    end = i;
  }
  return end;
}

// "} name;" after an anonymous typedef'd body.
std::optional<std::string> name_after_body(std::string_view line) {
  std::size_t brace = line.rfind('}');
  if (brace == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_start(line.substr(brace + 1));
  while (starts_with(rest, "*")) rest = trim_start(rest.substr(1));
  std::size_t length = identifier_length(rest);
  if (length == 0) return std::nullopt;
  return std::string(rest.substr(0, length));
}

std::optional<Found> recognize(SourceFamily family, std::string_view t, Scope scope, std::string_view owner,
                               const CodeLines& lines, std::size_t index) {
  switch (family) {
    case SourceFamily::go:
      return recognize_go(t, scope);
    case SourceFamily::rust:
      return recognize_rust(t);
    case SourceFamily::c_like:
      return recognize_c(t, scope, owner, lines, index);
    case SourceFamily::script:
      return recognize_script(t, scope, lines, index);
    case SourceFamily::python:
      return recognize_python(t);
    case SourceFamily::other:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::vector<SourceSymbol> extract_language_symbols(const CodeLines& lines, SourceFamily family) {
  struct Open {
    std::size_t end;
    Scope scope;
    std::string owner;
  };
  std::vector<Open> open;
  std::vector<SourceSymbol> symbols;
  bool in_directive = false;  // a preprocessor line continued with "\"
  std::size_t index = 0;
  while (index < lines.raw.size()) {
    while (!open.empty() && open.back().end < index) open.pop_back();
    Scope scope = open.empty() ? Scope::file : open.back().scope;
    std::string_view owner = open.empty() ? std::string_view{} : std::string_view(open.back().owner);
    if (family == SourceFamily::c_like) {
      std::string_view raw = trim(lines.raw[index]);
      bool directive = in_directive || (starts_with(raw, "#") && !lines.continues[index]);
      in_directive = directive && ends_with(raw, "\\");
      if (directive) {
        ++index;
        continue;
      }
    }
    if (family == SourceFamily::python && lines.continues[index]) {
      ++index;
      continue;
    }
    std::string_view t = trim(lines.code[index]);
    std::optional<Found> found = t.empty() ? std::nullopt : recognize(family, t, scope, owner, lines, index);
    if (!found) {
      ++index;
      continue;
    }
    std::size_t end = family == SourceFamily::python ? indented_end(lines, index) : statement_end(lines, index, family);
    if (!open.empty()) end = std::min(end, open.back().end);
    end = std::max(end, index);
    if (found->name_at_end) {
      if (std::optional<std::string> name = name_after_body(lines.code[end])) found->name = std::move(*name);
    }
    if (!found->name.empty()) {
      symbols.push_back({found->name, std::string(found->kind), static_cast<std::uint32_t>(index + 1),
                         static_cast<std::uint32_t>(end + 1)});
    }
    if (found->members && end > index) {
      open.push_back({end, found->inner, found->owner});
      ++index;
    } else {
      index = end + 1;
    }
  }
  return symbols;
}

}  // namespace lf
