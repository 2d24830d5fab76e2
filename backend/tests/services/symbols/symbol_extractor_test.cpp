// The symbol extractor: one table of single lines → (name, kind), then whole texts for line ranges,
// the scanning of bodies, and ranking.

#include "services/symbols/symbol_extractor.h"

#include <gtest/gtest.h>

#include <random>

#include "core/text.h"
#include "services/slicing/chapter_source_slice.h"

namespace lf {
namespace {

// Pins down what the symbol extractor returns. Tables of cases feed single lines and whole texts
// to extract_symbols, which gets no file name, and named texts to extract_file_symbols, which
// reads by the file's language, so the same declaration can have different expected results in the
// two. Two random tests with fixed seeds then check what no table can list: body ends against the
// plain brace counter counted_end, and list rules that must hold for any input. The last tests
// cover ranking and the JSON form. Lines count from 1 and both ends of a range are included.
struct LineCase {
  std::string line;
  std::string name;  // empty: no symbol
  // Left empty together with the name, and not looked at in that case.
  std::string kind;
};

// Covers the choice of rule and the cut of the name, not the ranges: just the start line is
// checked here. Each row goes in alone, so no row depends on the one before it.
TEST(SymbolExtractorTest, RecognisesDeclarationsLineByLine) {
  // Where a name ends often decides a row. In "const MAX: u32 = 10;" the colon is taken into the
  // name, so the rest is " u32 = 10;", which starts with neither ":" nor "=", and nothing is
  // found. In "const MAX : u32 = 10;" the name stops at the space, the rest starts with ":", and
  // the constant is accepted. Rule order matters too: moving the arrow rule behind the type rule
  // would change the Handler row.
  const LineCase cases[] = {
      // fn, in prefix order; a keyword name makes the rule fail and nothing later accepts it.
      {"pub fn parse(input: &str) -> Result<T, E> {", "parse", "function"},
      {"pub async fn serve(addr: Addr) {", "serve", "function"},
      {"async fn fetch() {", "fetch", "function"},
      {"fn helper<T>(x: T) -> T;", "helper", "function"},
      {"pub(crate) fn scoped() {", "scoped", "function"},
      {"fn if(", "", ""},
      // Python.
      {"async def handler(request):", "handler", "function"},
      {"def run(self):", "run", "function"},
      {"class Config:", "Config:", "class"},  // the colon belongs to the name
      {"class Widget(Base):", "Widget", "class"},
      // Go, with and without a receiver.
      {"func main() {", "main", "function"},
      {"func (s *Server) Start() error {", "Start", "function"},
      // JavaScript and TypeScript.
      {"export async function load(id) {", "load", "function"},
      {"export default function App() {", "App", "function"},
      {"export default async function page() {", "page", "function"},
      {"function render(node) {", "render", "function"},
      {"const handler = async (req) => {", "handler", "function"},
      {"export const selectUser = (state) => state.user;", "selectUser", "function"},
      {"let add = (a, b) => a + b;", "add", "function"},
      {"items.map((x) => x * 2);", "items", "function"},  // the text before the first "=" starts with a name
      {"export class Store {", "Store", "class"},
      {"public abstract class Repository<T> {", "Repository", "class"},
      {"enum class Color { Red, Green };", "Color", "enum"},  // "enum class" is not a class
      // Structs.
      {"struct Point { x: i32, y: i32 }", "Point", "struct"},
      {"pub struct Config;", "Config", "struct"},
      {"struct Derived : public Base {", "Derived", "struct"},
      {"typedef struct node {", "node", "struct"},
      {"typedef struct node node_t;", "", ""},
      {"struct stat *st = malloc(size);", "", ""},
      // Interfaces and traits.
      {"export interface Props {", "Props", "interface"},
      {"pub trait Reader {", "Reader", "interface"},
      {"trait Shape {", "Shape", "interface"},
      // Type aliases need ":" or "=" after the name.
      {"type Id = string;", "Id", "type"},
      {"export type Handler = (e: Event) => void;", "type", "function"},  // the arrow rule comes first
      {"pub type Result<T> = std::result::Result<T, Error>;", "", ""},  // "<" follows the name
      {"type Alias = u32;", "Alias", "type"},
      {"using Callback = std::function<void()>;", "Callback", "type"},
      {"using namespace std;", "", ""},
      {"type Node struct {", "", ""},
      // Enums.
      {"pub enum Kind {", "Kind", "enum"},
      {"enum Mode : uint8_t {", "Mode", "enum"},
      // Constants: the rest after the name must start with ":" or "=".
      {"export const MAX_SIZE = 1024;", "MAX_SIZE", "const"},
      {"const MAX : u32 = 10;", "MAX", "const"},
      {"const MAX: u32 = 10;", "", ""},
      {"pub const LIMIT: usize = 3;", "", ""},
      {"static const int kSize = 4;", "", ""},  // the name taken is "int", a keyword
      // C-style definitions.
      {"void Widget::paint(QPainter *p) const {", "Widget::paint", "function"},
      {"Widget::~Widget() {", "Widget::~Widget", "function"},
      {"Widget::Widget(QObject *parent)", "Widget::Widget", "function"},
      {"static int *make_buffer(size_t n) {", "make_buffer", "function"},
      {"const std::string& Name::get() const {", "Name::get", "function"},
      {"std::vector<int> load(", "", ""},  // only the bare name is left after the last ">"
      {"std::vector<int> Loader::load(", "Loader::load", "function"},
      {"return make_pair(a, b);", "", ""},
      {"x = compute(y);", "", ""},
      {"obj.method();", "", ""},
      {"ptr->call();", "", ""},
      {"printf(\"%d\", x);", "", ""},
      {"if (ready) {", "", ""},
      {"} else if (x) {", "", ""},
      {"new Widget(parent);", "", ""},
      // Skipped lines; #define lines are tried but rule 16 never accepts them.
      {"#include <stdio.h>", "", ""},
      {"#define MAX(a, b) ((a) > (b) ? (a) : (b))", "", ""},
      {"// fn commented() {", "", ""},
      {"/* class Hidden { */", "", ""},
      {"* def in_block_comment():", "", ""},
      {"", "", ""},
  };
  for (const LineCase& c : cases) {
    std::vector<SourceSymbol> symbols = extract_symbols(c.line);
    // An empty name asks for no symbol at all, so a wrong match of whatever kind fails the row;
    // the message names what was found.
    if (c.name.empty()) {
      EXPECT_TRUE(symbols.empty()) << c.line << " gave " << (symbols.empty() ? "" : symbols[0].name);
      continue;
    }
    // The fatal form is needed because the next lines read symbols[0], which would be out of
    // bounds on an empty list. It also rejects a line that gives two symbols. The price is that a
    // failure here ends the test and leaves the later rows untried.
    ASSERT_EQ(symbols.size(), 1u) << c.line;
    EXPECT_EQ(symbols[0].name, c.name) << c.line;
    EXPECT_EQ(symbols[0].kind, c.kind) << c.line;
    EXPECT_EQ(symbols[0].start_line, 1u) << c.line;
  }
}

// The count guards the table as a whole: adding or dropping a word changes which names are
// refused, so it has to be matched by a deliberate change here.
TEST(SymbolExtractorTest, KeywordTableHasSeventyThreeWordsAndIgnoresLeadingTildes) {
  EXPECT_EQ(symbol_keyword_count(), 73u);
  // The tilde is dropped before the lookup, so "~namespace" is found as "namespace".
  EXPECT_TRUE(is_symbol_keyword("~namespace"));
  EXPECT_TRUE(is_symbol_keyword("NULL"));
  // The lookup respects case: "NULL" is in the table, while "Null" stays usable as a name.
  EXPECT_FALSE(is_symbol_keyword("Null"));
}

// Leading blanks are skipped, then characters are taken up to the first one that cannot be in a
// name. Nothing taken means no name, which is given as nullopt and not as an empty string.
TEST(SymbolExtractorTest, IdentifierAfterPrefix) {
  // Colons count as name characters, which keeps a qualified name whole; the "(" ends it.
  EXPECT_EQ(identifier_after_prefix("  Foo::bar(x)"), "Foo::bar");
  EXPECT_EQ(identifier_after_prefix("$store = 1"), "$store");
  // The first character gets no stricter test than the others, so a leading digit passes.
  EXPECT_EQ(identifier_after_prefix("9lives"), "9lives");
  // The price of accepting "::" is that a single trailing colon stays in the name as well. This is
  // where the "Config:" of the tables without a file name comes from.
  EXPECT_EQ(identifier_after_prefix("Config:"), "Config:");
  // A character that cannot be in a name stands first, so nothing is taken. It is not skipped to
  // reach the "x".
  EXPECT_EQ(identifier_after_prefix("(x)"), std::nullopt);
  EXPECT_EQ(identifier_after_prefix("   "), std::nullopt);
}

std::string numbered(std::size_t count, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line + "\n";
  return text;
}

struct RangeCase {
  std::string label;
  std::string text;
  // The full list in order of start line, each entry as name, kind, first line and last line. A
  // symbol too many fails the row just like a missing one.
  std::vector<SourceSymbol> expected;
};

// These texts carry no file name, so strings are not told apart from code and braces are counted
// wherever they stand. The body of a function or trait is skipped once its end is known, while a
// class body is scanned for members.
TEST(SymbolExtractorTest, FindsLineRanges) {
  const RangeCase cases[] = {
      {"brace body closing on line 42; its inner lines are not scanned",
       numbered(9, "// lead") + "pub fn parse(input: &str) -> Result<T, E> {\n" +
           numbered(31, "    fn inner() {}") + "}\n",
       {{"parse", "function", 10, 42}}},
      {"a method declaration without a body starts and ends on its line",
       "    fn get(&self, key: &str) -> Option<String>;\nfn next() {}\n",
       {{"get", "function", 1, 1}, {"next", "function", 2, 2}}},
      {"a trait's body is skipped: its method declarations are not listed",
       "pub trait Store {\n    fn get(&self, key: &str) -> Option<String>;\n    fn put(&mut self);\n}\n",
       {{"Store", "interface", 1, 4}}},
      {"declaration ending in a semicolon within the look-ahead",
       "fn declared(\n    a: u32,\n) -> u32;\nfn next() {}\n",
       {{"declared", "function", 1, 3}, {"next", "function", 4, 4}}},
      {"indentation: blank lines inside the body do not end it",
       "def run(self):\n    x = 1\n\n    y = 2\n\n\ndef after():\n    pass\n",
       {{"run", "function", 1, 4}, {"after", "function", 7, 8}}},
      {"indentation with no deeper line ends on the start line",
       "def empty():\nprint(1)\n",
       {{"empty", "function", 1, 1}}},
      {"braces win over indentation (a dict literal inside a Python class)",
       "class Config:\n    DEFAULTS = {\n        'a': 1,\n    }\n    name = 'x'\n",
       {{"Config:", "class", 1, 4}}},
      {"members inside a class are found",
       "class Foo {\n  bar() {\n    return 1;\n  }\n  void baz(int x) {\n  }\n}\n",
       {{"Foo", "class", 1, 7}, {"baz", "function", 5, 6}}},
      {"brace more than 15 lines ahead is not seen: a non-class kind ends on its line",
       "enum Big\n" + numbered(15, "") + "{ A }\n",
       {{"Big", "enum", 1, 1}}},
      {"\"} else {\" returns to depth 0 by adding, which does not end the body",
       "fn choose(x: bool) {\n    if x {\n    } else {\n    }\n}\n",
       {{"choose", "function", 1, 5}}},
      {"braces inside strings count",
       "fn braces() {\n    let s = \"{\";\n}\nfn tail() {}\n",
       {{"braces", "function", 1, 4}}},
      {"CR LF breaks give the same ranges",
       "fn a() {\r\n  1\r\n}\r\nfn b() {}\r\n",
       {{"a", "function", 1, 3}, {"b", "function", 4, 4}}},
      {"unclosed body in a 50-line file ends at the last line",
       numbered(4, "// x") + "fn open() {\n" + numbered(45, "  x"),
       {{"open", "function", 5, 50}}},
      {"unclosed body in a 500-line file ends 80 lines after the start",
       numbered(4, "// x") + "fn open() {\n" + numbered(495, "  x"),
       {{"open", "function", 5, 85}}},
  };
  for (const RangeCase& c : cases) {
    // Compares names, kinds, ranges and order in one go. The check is not fatal, so one failing
    // row does not hide the others.
    EXPECT_EQ(extract_symbols(c.text), c.expected) << c.label;
  }
}

struct FileCase {
  std::string label;
  // Only the name that selects the reading rules; the content comes from text. A name of unknown
  // syntax, such as script.rb, falls back to reading each line as code.
  std::string file;
  std::string text;
  std::vector<SourceSymbol> expected;
};

// In a file whose language is known, text inside strings and comments declares nothing and ends
// no body; every rule for code lines stays as the table above shows it.
TEST(SymbolExtractorTest, ReadsOnlyTheCodeOfFilesInKnownLanguages) {
  const FileCase cases[] = {
      {"a module docstring saying \"class\" and \"function to\" declares nothing", "blueprints.py",
       "\"\"\"Blueprints group views.\n"
       "\n"
       "A blueprint class is a set of routes; call this function to\n"
       "register them, or later by name. def setup(app): is an example.\n"
       "\"\"\"\n"
       "import os\n"
       "\n"
       "def setup(app):\n"
       "    return app\n",
       {{"setup", "function", 8, 9}}},
      {"a def ends with its block, not at the \"}\" of a dict literal in its body", "app.py",
       "def make(app):\n"
       "    options = {\n"
       "        \"a\": 1,\n"
       "    }\n"
       "    return options;\n"
       "\n"
       "def after():\n"
       "    pass\n",
       {{"make", "function", 1, 5}, {"after", "function", 7, 8}}},
      {"a literal that closes at the margin still belongs to its def", "app.py",
       "def table():\n"
       "    return {\n"
       "'a': 1,\n"
       "}\n"
       "x = 1\n",
       {{"table", "function", 1, 4}}},
      {"__init__ and the methods of a class; a nested def lies inside its function's range", "store.py",
       "class Store:\n"
       "    def __init__(self):\n"
       "        self.items = {}\n"
       "\n"
       "        def helper(x):\n"
       "            return x\n"
       "        self.helper = helper\n"
       "\n"
       "    def get(self, key):\n"
       "        return self.items[key]\n",
       // The class is named without its colon and ends with its block, whatever braces it holds.
       {{"Store", "class", 1, 10}, {"__init__", "function", 2, 7}, {"get", "function", 9, 10}}},
      {"triple-quoted strings of both quote kinds, with a prefix, a dedented body and escaped quotes",
       "queries.py",
       "def a():\n"
       "    '''Single quotes.\n"
       "    class Fake: def fake(): \\''' still inside\n"
       "    '''\n"
       "    return 1\n"
       "\n"
       "SQL = r\"\"\"\n"
       "def not_a_function():\n"
       "    class NotAClass:\n"
       "\"\"\"\n"
       "\n"
       "def usage():\n"
       "    return \"\"\"\\\n"
       "Usage: run the class\n"
       "\"\"\"\n"
       "\n"
       "def b():\n"
       "    pass\n",
       {{"a", "function", 1, 5}, {"usage", "function", 12, 15}, {"b", "function", 17, 18}}},
      {"strings opened and closed on one line", "models.py",
       "def kind(self):\n"
       "    \"\"\"Return the class of the object, by name.\"\"\"\n"
       "    return type(self)\n"
       "HELP = \"the function to call later\"\n"
       "NOTE = 'a class is a type'\n"
       "QUOTES = \"'''\"\n"
       "def after():\n"
       "    pass\n",
       {{"kind", "function", 1, 3}, {"after", "function", 7, 8}}},
      {"# comments: trailing, indented, and at the margin inside a body", "cli.py",
       "# class Commented: at the margin\n"
       "def main():  # this function is the entry\n"
       "    x = 1  # the class of x\n"
       "# a note at the margin; the body goes on\n"
       "    return x\n"
       "# a trailing note about class Foo\n"
       "def b():\n"
       "    pass\n",
       {{"main", "function", 2, 5}, {"b", "function", 7, 8}}},
      {"a C block comment with declaration-like lines", "parse.c",
       "/* A parser.\n"
       "   struct hidden { int x; };\n"
       "   static int hidden_parse(const char *s) {\n"
       "   The function returns 0. */\n"
       "static int parse(const char *s) {\n"
       "  return 0; /* } */\n"
       "}\n",
       {{"parse", "function", 5, 7}}},
      {"a block comment and a JSDoc block in TypeScript", "store.ts",
       "/*\n"
       " class Hidden {\n"
       " function hidden() {\n"
       "*/\n"
       "/**\n"
       " * Creates a store; the class is cached.\n"
       " * function to call later\n"
       " */\n"
       "export function create() {\n"
       "  return 1;\n"
       "}\n"
       "/* note */ export const LIMIT = 5;\n",
       {{"create", "function", 9, 11}, {"LIMIT", "const", 12, 12}}},
      {"a const holding a multi-line template literal ends on the literal's closing line", "page.ts",
       "import { x } from \"y\";\n"
       "\n"
       "export const page = `\n"
       "  <style>\n"
       "    body { margin: 0; }\n"
       "  </style>\n"
       "  <ul>${items.map((i) => `<li>${i}</li>`).join(\"\")}</ul>\n"
       "  class Item is text; function to render\n"
       "  <p>done;</p>\n"
       "`;\n"
       "export function next() {\n"
       "  return page;\n"
       "}\n",
       {{"page", "const", 3, 10}, {"next", "function", 11, 13}}},
      {"one-line export types, with and without \";\", followed by other declarations", "types.ts",
       "export type Id = string\n"
       "export interface Props {\n"
       "  id: Id;\n"
       "}\n"
       "export type Mode = \"a\" | \"b\";\n"
       "export const LIMIT = 5\n"
       "export function f(p: Props) {\n"
       "  return p.id;\n"
       "}\n",
       {{"Id", "type", 1, 1},
        {"Props", "interface", 2, 4},
        {"Mode", "type", 5, 5},
        {"LIMIT", "const", 6, 6},
        {"f", "function", 7, 9}}},
      {"a Go raw string", "main.go",
       "const usage = `\n"
       "func hidden() {\n"
       "`\n"
       "func main() {\n"
       "}\n",
       {{"usage", "const", 1, 3}, {"main", "function", 4, 5}}},
      {"a file of unknown syntax reads every line as code, as before", "script.rb",
       "# class Commented\n"
       "x = \"class Quoted\"\n",
       {{"Quoted", "class", 2, 2}}},
  };
  for (const FileCase& c : cases) {
    // The file name is what separates this from the tables above: by it "class Store:" gives
    // "Store", where the reading without a file name keeps the colon.
    EXPECT_EQ(extract_file_symbols(c.file, c.text), c.expected) << c.label;
  }
}

// Files of the languages read with rules of their own: one row per fault found on real projects,
// each with the whole list the file must give.
TEST(SymbolExtractorTest, ReadsEachLanguageByItsOwnRules) {
  const FileCase cases[] = {
      // Go.
      {"a raw string ending in a backslash closes: the rest of the file is still read", "table.go",
       "package render\n"
       "\n"
       "var specials = []string{`-`, `|`, `\\`}\n"
       "\n"
       "func escape(s string) string {\n"
       "\treturn s + `\\`\n"
       "}\n"
       "\n"
       "func after() {}\n",
       {{"escape", "function", 5, 7}, {"after", "function", 9, 9}}},
      {"Go types: struct, interface, a named type and an alias, with their kinds and bodies", "types.go",
       "type Counts struct {\n"
       "\tLines int\n"
       "}\n"
       "type Reader interface {\n"
       "\tRead(p []byte) (int, error)\n"
       "}\n"
       "type Mode int\n"
       "type Set[T comparable] struct{ items map[T]bool }\n"
       "type Alias = map[string]int\n",
       {{"Counts", "struct", 1, 3},
        {"Reader", "interface", 4, 6},
        {"Mode", "type", 7, 7},
        {"Set", "struct", 8, 8},
        {"Alias", "type", 9, 9}}},
      {"func-typed fields and a func type are never a function named \"func\"", "opts.go",
       "type options struct {\n"
       "\tcallback func()\n"
       "\tonError  func(path string, err error)\n"
       "}\n"
       "type labelPrinter func(string) int\n"
       "func (o *options) run(cb func() error) error {\n"
       "\treturn cb()\n"
       "}\n",
       {{"options", "struct", 1, 4}, {"labelPrinter", "type", 5, 5}, {"run", "function", 6, 8}}},
      {"a type ( … ) group lists each of its types; const and var groups declare no type", "group.go",
       "type (\n"
       "\t// Counter counts.\n"
       "\tCounter interface {\n"
       "\t\tCount(line string) int\n"
       "\t}\n"
       "\twordCounter struct{}\n"
       "\tlineFilter func(line string) bool\n"
       "\tCountMap = map[string]int\n"
       ")\n"
       "const (\n"
       "\tA = iota\n"
       ")\n"
       "func Count() {}\n",
       {{"Counter", "interface", 3, 5},
        {"wordCounter", "struct", 6, 6},
        {"lineFilter", "type", 7, 7},
        {"CountMap", "type", 8, 8},
        {"Count", "function", 13, 13}}},
      // Rust.
      {"a brace in a one-line string or a character does not swallow the next functions", "lib.rs",
       "fn braces() {\n"
       "    let s = \"{\";\n"
       "    let c = '{';\n"
       "}\n"
       "fn tail() {}\n",
       {{"braces", "function", 1, 4}, {"tail", "function", 5, 5}}},
      {"a raw string across lines holding braces and code is text", "lexer.rs",
       "pub fn help() -> &'static str {\n"
       "    r#\"usage: {name}\n"
       "fn hidden() {\n"
       "    \"quoted\" {\n"
       "\"#\n"
       "}\n"
       "pub fn next() {}\n",
       {{"help", "function", 1, 6}, {"next", "function", 7, 7}}},
      {"fn main() written in a test's string is no function", "tests.rs",
       "#[cfg(test)]\n"
       "mod tests {\n"
       "    const SNIPPET: &str = r#\"\n"
       "fn main() {\n"
       "    let s = \"{\";\n"
       "}\n"
       "\"#;\n"
       "    #[test]\n"
       "    fn code_in_strings() {\n"
       "        let program = \"fn main() {\\n}\\n\";\n"
       "        let multi = \"fn other() {\n"
       "}\";\n"
       "    }\n"
       "}\n",
       {{"SNIPPET", "const", 3, 7}, {"code_in_strings", "function", 9, 13}}},
      {"methods of trait and impl blocks, those declared with \";\" too", "values.rs",
       "pub trait Values: Send {\n"
       "    type Item;\n"
       "    fn get(&self, name: &str) -> Option<String>;\n"
       "    fn len(&self) -> usize;\n"
       "    fn is_empty(&self) -> bool {\n"
       "        self.len() == 0\n"
       "    }\n"
       "}\n"
       "impl<'a> Values for Map<'a> {\n"
       "    fn get(&self, name: &str) -> Option<String> {\n"
       "        None\n"
       "    }\n"
       "}\n",
       {{"Values", "interface", 1, 8},
        {"Item", "type", 2, 2},
        {"get", "function", 3, 3},
        {"len", "function", 4, 4},
        {"is_empty", "function", 5, 7},
        {"get", "function", 10, 12}}},
      {"calls are no functions; tuple and unit structs are structs", "id.rs",
       "pub struct Id(u32);\n"
       "pub(crate) struct Span(pub usize, pub usize);\n"
       "struct Unit;\n"
       "Arc::new(x);\n"
       "Some(value)\n"
       "Kind::from(raw);\n"
       "pub const fn limit() -> usize { 16 }\n"
       "pub const MAX: usize = 16;\n",
       {{"Id", "struct", 1, 1},
        {"Span", "struct", 2, 2},
        {"Unit", "struct", 3, 3},
        {"limit", "function", 7, 7},
        {"MAX", "const", 8, 8}}},
      // TypeScript.
      {"member assignments of arrow functions and parameters are no declarations", "schema.ts",
       "export function string(\n"
       "  check: (value: string) => boolean,\n"
       "  format: (value: string) => string,\n"
       ") {\n"
       "  const inst = make();\n"
       "  return inst;\n"
       "}\n"
       "inst.internals.check = (payload) => {\n"
       "  return [];\n"
       "};\n"
       "module.exports = { string };\n",
       {{"string", "function", 1, 7}}},
      {"\"as\" in export { a as b } or in a cast that begins a line is no declaration", "index.ts",
       "export { describeAll as describe, parseString as str };\n"
       "export {\n"
       "  a as b,\n"
       "};\n"
       "export const handler = make()\n"
       "  as unknown as (e: Event) => void;\n",
       {{"handler", "const", 5, 6}}},
      {"a typed arrow binding is named without its colon; a function type alias is a type", "parse.ts",
       "export const parse: Parser = (input, path = []) => {\n"
       "  return ok(input);\n"
       "};\n"
       "export const parseNumber: Parser<number> = (input) =>\n"
       "  typeof input === \"number\"\n"
       "    ? ok(input)\n"
       "    : fail(input);\n"
       "export type F = (input: unknown) => Result;\n"
       "export const LIMIT: number = 5\n",
       {{"parse", "function", 1, 3},
        {"parseNumber", "function", 4, 7},
        {"F", "type", 8, 8},
        {"LIMIT", "const", 9, 9}}},
      {"class members: constructor, getters and setters, overloads, arrow properties; fields are none", "base.ts",
       "export abstract class Base<T> {\n"
       "  readonly items: T[] = [];\n"
       "  private cache = new Map<string, T>();\n"
       "  constructor(readonly name: string) {}\n"
       "  get first(): T | undefined {\n"
       "    return this.items[0];\n"
       "  }\n"
       "  set label(value: string) {}\n"
       "  refine(check: Check<T>): this;\n"
       "  refine(check: Check<T>, message?: string): this {\n"
       "    return this;\n"
       "  }\n"
       "  abstract describe(): string\n"
       "  private readonly report = (issues: Issue[]): void => {\n"
       "    log(issues);\n"
       "  };\n"
       "  static from(x: unknown) { return x; }\n"
       "}\n",
       {{"Base", "class", 1, 18},
        {"constructor", "function", 4, 4},
        {"first", "function", 5, 7},
        {"label", "function", 8, 8},
        {"refine", "function", 9, 9},
        {"refine", "function", 10, 12},
        {"describe", "function", 13, 13},
        {"report", "function", 14, 16},
        {"from", "function", 17, 17}}},
      {"without semicolons, a declaration ends with its last line, not before", "object.ts",
       "export const parseObject =\n"
       "  <S extends Shape>(shape: S): Parser<S> =>\n"
       "  (input) => {\n"
       "    return ok(input)\n"
       "  }\n"
       "export type Union =\n"
       "  | \"a\"\n"
       "  | \"b\"\n"
       "export namespace Keys {\n"
       "  export const count = (s: Schema) => s.keys.length\n"
       "}\n",
       {{"parseObject", "function", 1, 5}, {"Union", "type", 6, 8}, {"count", "function", 10, 10}}},
      {"object types before a value or a body, and union types over lines, do not end a declaration", "shapes.ts",
       "const LAYERS: { id: string }[] = [\n"
       "  { id: \"api\" },\n"
       "];\n"
       "function accepted<T>(e: unknown): { value: T } | undefined {\n"
       "  return undefined;\n"
       "}\n"
       "export type Outcome =\n"
       "  | { kind: \"signedIn\" }\n"
       "  | { kind: \"failed\" };\n"
       "export async function save(name: string): Promise<{ path: string }> {\n"
       "  return run(name);\n"
       "}\n",
       {{"LAYERS", "const", 1, 3}, {"accepted", "function", 4, 6}, {"Outcome", "type", 7, 9}, {"save", "function", 10, 12}}},
      // Python.
      {"a class is named without its colon and ends with its block; a call at the margin is none", "app.py",
       "from datetime import timedelta\n"
       "timedelta(days=31)\n"
       "class Config:\n"
       "    defaults = {\n"
       "        \"debug\": False,\n"
       "    }\n"
       "\n"
       "    def get(self, key):\n"
       "        return self.defaults[key]\n"
       "    # a comment after the last method\n"
       "\n"
       "class Stamp(object): pass\n"
       "class Quit(Exception):\n"
       "    \"\"\"Raised to give up.\"\"\"\n",
       {{"Config", "class", 3, 9}, {"get", "function", 8, 9}, {"Stamp", "class", 12, 12}, {"Quit", "class", 13, 14}}},
      // C and C++.
      {"C: typedefs, anonymous typedef'd structs, return types on their own line, macros over lines", "srv.c",
       "#define CHECK(x) do { \\\n"
       "        if (!(x)) { \\\n"
       "            return -1; \\\n"
       "        } \\\n"
       "    } while (0)\n"
       "typedef void (*handler_pt)(conn_t *c);\n"
       "typedef struct {\n"
       "    int id;\n"
       "} conf_t;\n"
       "static int init(conf_t *conf);\n"
       "static int\n"
       "init(conf_t *conf)\n"
       "{\n"
       "    char c = '}';\n"
       "    return conf->id;\n"
       "}\n",
       {{"handler_pt", "type", 6, 6},
        {"conf_t", "struct", 7, 9},
        {"init", "function", 10, 10},
        {"init", "function", 12, 16}}},
      {"C++: a digit separator is no character literal", "wait.cpp",
       "int wait_ms(int left) {\n"
       "  return std::clamp(left, 1, 60'000);\n"
       "}\n"
       "int after() { return 0; }\n",
       {{"wait_ms", "function", 1, 3}, {"after", "function", 4, 4}}},
      {"C++: raw strings holding braces, templates, namespaces and members", "query.cpp",
       "namespace query {\n"
       "const char* kSchema = R\"sql(\n"
       "CREATE TABLE t ( -- {\n"
       ")sql\";\n"
       "template <typename T>\n"
       "class SortedSet {\n"
       " public:\n"
       "  SortedSet() = default;\n"
       "  std::size_t size() const;\n"
       "};\n"
       "template <typename T>\n"
       "std::size_t SortedSet<T>::size() const {\n"
       "  return 0;\n"
       "}\n"
       "using Rows = std::vector<int>;\n"
       "}  // namespace query\n",
       {{"SortedSet", "class", 6, 10},
        {"SortedSet", "function", 8, 8},
        {"size", "function", 9, 9},
        {"SortedSet::size", "function", 12, 14},
        {"Rows", "type", 15, 15}}},
  };
  for (const FileCase& c : cases) {
    // Namespaces and impl blocks appear in no expected list, yet what they contain does, so their
    // bodies have to be scanned although they give no symbol themselves.
    EXPECT_EQ(extract_file_symbols(c.file, c.text), c.expected) << c.label;
  }
}

// The end of a brace body by plain counting from the line holding the first "{", as the rule reads.
std::uint32_t counted_end(const std::vector<std::string>& lines, std::size_t start) {
  for (std::size_t i = start; i < std::min(lines.size(), start + 15); ++i) {
    // The brace is looked for before the semicolon, so a line like "{ x; }" opens a body and does
    // not count as the end of a bodiless declaration. A ";" ends the search only on a line without
    // "{".
    if (lines[i].find('{') == std::string::npos) {
      if (lines[i].find(';') != std::string::npos) return static_cast<std::uint32_t>(i + 1);
      continue;
    }
    // Signed, because the first counted line may begin with "}" and take the depth below zero.
    long depth = 0;
    // Counting starts at the beginning of line i, not at its brace, so a "}" to the left of the
    // first "{" is counted as well.
    for (std::size_t j = i; j < lines.size(); ++j) {
      for (char c : lines[j]) {
        if (c == '{') ++depth;
        // Only a "}" can end the body. If the first counted line is "} else {", the depth goes to
        // -1 and back to 0 through the "{", and counting goes on. From depth 1 the same line ends
        // the body at its "}", before the "{" is read. The added 1 turns the index into a line
        // number.
        if (c == '}' && --depth == 0) return static_cast<std::uint32_t>(j + 1);
      }
    }
    return static_cast<std::uint32_t>(std::min(lines.size(), start + 81));
  }
  // Neither a brace nor a semicolon lies within the window, so the declaration covers its own line
  // alone.
  return static_cast<std::uint32_t>(start + 1);
}

// Checks the extractor's ends against a second, simpler way of finding them. It says nothing about
// which declarations are found, since only the returned symbols are looked at.
TEST(SymbolExtractorTest, BraceBodiesMatchPlainCountingOnRandomTexts) {
  // The pieces are unbalanced on purpose, so bodies close early, nest or never close. The indented
  // "  y" tempts the indentation rule, which has to lose to braces. No piece holds a quote or a
  // comment sign, because counted_end knows neither.
  const char* pieces[] = {"class K {", "struct S {", "fn f() {", "{", "}", "} else {", "}}", "{ x; }", "x;", "", "  y"};
  // With a fixed seed and plain remainders of the raw numbers, the texts are the same on each run
  // and platform, so a reported round can be replayed. A standard distribution could differ
  // between libraries.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> lines;
    std::string text;
    // With 120 lines a text is longer than the 80-line limit, so an unclosed body that starts
    // early meets the limit and a late one meets the end of the text.
    for (int i = 0; i < 120; ++i) {
      // The vector and the text must grow together: lines[k] has to be line k + 1 of the text, or
      // the comparison below would count from the wrong place.
      lines.push_back(pieces[random() % std::size(pieces)]);
      text += lines.back() + "\n";
    }
    for (const SourceSymbol& symbol : extract_symbols(text)) {
      // The symbol's line counts from 1 and counted_end takes an index, hence the subtraction. The
      // first mismatch stops the test, and its round and line are enough to find the text again.
      ASSERT_EQ(symbol.end_line, counted_end(lines, symbol.start_line - 1)) << "round " << round << " line " << symbol.start_line;
    }
  }
}

// No result is predicted here; the point is that broken input of whatever shape still gives a
// well-formed list.
TEST(SymbolExtractorTest, ArbitraryTextKeepsTheListInvariants) {
  // Openers and closers of strings and comments are separate pieces, so many stay open to the end
  // of the text or close without being opened. "\xFF" is never valid in UTF-8, while the piece
  // after it is one character of three bytes. The newline with four blanks makes the indented
  // blocks that the Python rules need.
  const char* pieces[] = {"class ", "struct ", "fn ", "def ", "const ", "=>", "=", "(", ")", "{", "}", ";", ":",
                          "::", "~", "x", "Name", " ", "\t", "\n", "\r\n", "#", "//", "\xFF", "\xE4\xB8\xAD",
                          "\"", "'", "\"\"\"", "'''", "`", "${", "/*", "*/", "/", "\\", "[", "]", "\n    "};
  std::mt19937 random(3);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += pieces[random() % std::size(pieces)];
    // Read as code throughout, and through the lexer of each language family.
    for (const char* file : {"", "a.py", "a.ts", "a.go", "a.rs", "a.kt"}) {
      // The empty name stands for the reading without a file, which goes through the other
      // function.
      std::vector<SourceSymbol> symbols = *file ? extract_file_symbols(file, text) : extract_symbols(text);
      // Zero lies below the first valid line, so the check on the first symbol also proves that
      // lines count from 1.
      std::uint32_t previous = 0;
      for (const SourceSymbol& symbol : symbols) {
        // Strictly greater, so the list is in order of start line and no two symbols share one,
        // even when a line holds several declarations.
        EXPECT_GT(symbol.start_line, previous) << file;
        EXPECT_GE(symbol.end_line, symbol.start_line) << file;
        // An end taken from a limit or from an unclosed string must be cut to the text, or whoever
        // slices by these lines would reach past the last one.
        EXPECT_LE(symbol.end_line, count_lines(text)) << file;
        EXPECT_FALSE(symbol.name.empty()) << file;
        previous = symbol.start_line;
      }
    }
  }
}

// A score is a base for the kind plus the number of lines: 1000 for types, 500 for functions, 100
// for the rest. Capping the span at 100 keeps the groups apart: the longest function gets 600,
// below the 1001 of a one-line struct, and the longest constant gets 200, below the 501 of a
// one-line function.
TEST(SymbolExtractorTest, RanksTypesAboveFunctionsAboveTheRest) {
  EXPECT_EQ(symbol_rank_score({"S", "struct", 1, 1}), 1001u);
  EXPECT_EQ(symbol_rank_score({"f", "function", 10, 209}), 600u);  // span capped at 100
  EXPECT_EQ(symbol_rank_score({"C", "const", 3, 3}), 101u);
  EXPECT_EQ(symbol_rank_score({"odd", "function", 5, 2}), 501u);  // an end below the start spans 1

  // The scores are 502, 101, 502 and 1001. The two functions tie on purpose: an unstable sort
  // could put c before a.
  std::vector<SourceSymbol> ranked = rank_symbols({{"a", "function", 1, 2},
                                                   {"b", "const", 3, 3},
                                                   {"c", "function", 4, 5},
                                                   {"d", "enum", 6, 6}});
  std::vector<std::string> names;
  for (const SourceSymbol& symbol : ranked) names.push_back(symbol.name);
  EXPECT_EQ(names, (std::vector<std::string>{"d", "a", "c", "b"}));  // equal scores keep list order
}

// Writes a list and then reads one of its entries back, so the writer and the reader have to agree
// on the field names.
TEST(SymbolExtractorTest, WritesTheSymbolListInFieldOrder) {
  Json object = to_json(FileSymbols{"a.rs", {{"main", "function", 1, 3}}});
  // Compared as text, not as parsed JSON, because only that catches a changed field order or added
  // blanks.
  EXPECT_EQ(dump_compact(object),
            R"({"path":"a.rs","symbols":[{"name":"main","kind":"function","startLine":1,"endLine":3}]})");
  Result<SourceSymbol> read = read_source_symbol(object["symbols"][0]);
  // Fatal, because the next line dereferences the result, which holds a symbol only if the read
  // succeeded.
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, (SourceSymbol{"main", "function", 1, 3}));
  // A negative line is reported as a failed read and not converted to an unsigned number, where -1
  // would turn into a huge line.
  EXPECT_FALSE(read_source_symbol(Json::parse(R"({"name":"x","kind":"function","startLine":-1,"endLine":1})")).ok());
}

}  // namespace
}  // namespace lf
