// Telling code from the text of strings and comments, line by line.

#include "services/symbols/source_lexing.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace lf {
namespace {

struct LexCase {
  std::string what;
  std::string file;
  std::string text;
  std::vector<std::string> code;     // the code view of each line, trailing blanks removed
  std::vector<std::string> counted;  // the counted view of each line, trailing blanks removed
  std::vector<bool> continues;
};

// Lets the tables leave out the blanks that stand for a comment or string at the end of a line.
// Only spaces are removed; the full length is compared separately.
std::string without_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(SourceLexingTest, BlanksStringsAndCommentsAndKeepsPositions) {
  // The texts are C++ literals, so a doubled backslash is one backslash to the lexer. `continues`
  // is true for a line that starts inside something opened earlier: a comment, a string or, in
  // Python, an open bracket or a backslash at the line end. In the Python case "2) \" continues
  // the bracket and "+ 3" the backslash. Some cases work as pairs: a backslash before three quotes
  // closes the Kotlin string, since it escapes nothing there, but keeps the Java text block open
  // for two more lines.
  const LexCase cases[] = {
      {"a URL in a string is not a comment; a trailing comment is", "a.ts",
       "const u = \"http://x/*\"; // { note\nf();\n",
       {"const u = \"          \";", "f();"},
       {"const u =             ;", "f();"},  // braces and ";" in strings and comments end nothing
       {false, false}},
      {"block comments across lines; a regular expression's \"/*\" is no opening", "a.js",
       "a /* one\ntwo */ b\nre = /\\/*x/;\n",
       {"a", "       b", "re = /    /;"},
       {"a", "       b", "re =       ;"},
       {false, true, false}},
      {"backticks and quotes inside regular expressions open nothing; a division is no regular expression",
       "a.ts",
       "const R = /`?[^`\"]*`?/g; f(/'/);\nx = a / b + c / d;\nreturn /[/`]/.test(s) ? 1 : 0;\n",
       {"const R = /          /g; f(/ /);", "x = a / b + c / d;", "return /    /.test(s) ? 1 : 0;"},
       {"const R =             g; f(   );", "x = a / b + c / d;", "return       .test(s) ? 1 : 0;"},
       {false, false, false}},
      {"template literals nest through ${…} and end on their closing backtick", "a.ts",
       "s = `a ${f(`b ${c}`)} {\n;}` + \"`\";\n",
       {"s =", "    + \" \";"},
       {"s =", "    +    ;"},
       {false, true}},
      {"an escaped backtick stays inside", "a.ts", "s = `\\`\n`;\n", {"s =", " ;"}, {"s =", " ;"}, {false, true}},
      {"Python: a triple-quoted string with an escaped quote, '#' comments, brackets and \"\\\"", "a.py",
       "x = '''a\nb\\''' c'''  # '''\ny = (1,\n2) \\\n+ 3\nz = \"'''\"\n",
       {"x =", "", "y = (1,", "2) \\", "+ 3", "z = \"   \""},
       {"x =", "", "y = (1,", "2) \\", "+ 3", "z ="},
       {false, true, false, true, true, false}},
      {"Rust: a lifetime does not open a string", "a.rs", "fn f<'a>(x: &'a str) { /* c */ }\n",
       {"fn f<'a>(x: &'a str) {         }"},
       {"fn f<'a>(x: &'a str) {         }"},
       {false}},
      {"Go: a raw string has no escapes, so one ending in a backslash closes", "a.go",
       "var s = []string{`-`, `\\`}\nfunc f() {\n}\nx := `a\\`\n",
       {"var s = []string{   ,    }", "func f() {", "}", "x :="},
       {"var s = []string{   ,    }", "func f() {", "}", "x :="},
       {false, false, false, false}},
      {"Rust: characters holding braces and quotes, byte and raw strings, strings across lines", "a.rs",
       "let c = '{'; let q = '\\''; let b = b'}';\n"
       "let r = r#\"a \"quoted\" { \"#; let y = br\"}\\\";\n"
       "let m = \"one {\ntwo\"; let e = '\\u{7b}';\n",
       {"let c =    ; let q =     ; let b = b   ;", "let r =                   ; let y =       ;", "let m =",
        "    ; let e =         ;"},
       {"let c =    ; let q =     ; let b = b   ;", "let r =                   ; let y =       ;", "let m =",
        "    ; let e =         ;"},
       {false, false, false, true}},
      {"C++: raw strings with and without a delimiter, across lines", "a.cpp",
       "auto a = R\"({ \"x\" })\"; auto b = u8R\"sql(\n) { \")sql\";\n",
       {"auto a =             ; auto b =", "          ;"},
       {"auto a =             ; auto b =", "          ;"},
       {false, true}},
      {"C#: verbatim strings end at a lone quote, across lines; raw strings have no escapes", "a.cs",
       "var p = @\"C:\\dir\\\"\"{\"\"\"; var q = $@\"{\n}\";\nvar r = \"\"\"\\\"\"\";\n",
       {"var p =                ; var q =", "  ;", "var r =        ;"},
       {"var p =                ; var q =", "  ;", "var r =        ;"},
       {false, true, false}},
      {"Kotlin raw strings have no escapes; Java text blocks do", "a.kt",
       "val s = \"\"\"a {\\\"\"\"\nfun f() {}\n",
       {"val s =", "fun f() {}"},
       {"val s =", "fun f() {}"},
       {false, false}},
      {"Java text blocks keep an escaped quote inside", "A.java",
       "String s = \"\"\"\n  {\\\"\"\"\n  \"\"\";\n",
       {"String s =", "", "     ;"},
       {"String s =", "", "     ;"},
       {false, true, true}},
  };
  for (const LexCase& c : cases) {
    // The syntax depends only on the file name, so the same characters can give different results
    // under another extension.
    std::optional<SourceSyntax> syntax = source_syntax_for_path(c.file);
    ASSERT_TRUE(syntax) << c.what;
    // The lines are views into the case's text, which outlives them. The line break at the end of
    // a text adds no empty last line.
    std::vector<std::string_view> lines = split_lines(c.text);
    std::vector<LexedLine> lexed = lex_source_lines(lines, *syntax);
    // Fatal, because the loop below uses the number of lexed lines to index the expected ones.
    ASSERT_EQ(lexed.size(), c.code.size()) << c.what;
    for (std::size_t i = 0; i < lexed.size(); ++i) {
      // Compared before trimming: text is replaced by blanks of equal length and not removed, so a
      // position in a view is the same position in the source line.
      EXPECT_EQ(lexed[i].code.size(), lines[i].size()) << c.what;
      EXPECT_EQ(without_trailing_blanks(lexed[i].code), c.code[i]) << c.what << " line " << i + 1;
      EXPECT_EQ(without_trailing_blanks(lexed[i].counted), c.counted[i]) << c.what << " line " << i + 1;
      EXPECT_EQ(lexed[i].continues, c.continues[i]) << c.what << " line " << i + 1;
    }
  }
}

TEST(SourceLexingTest, KnowsLanguagesByExtension) {
  EXPECT_TRUE(source_syntax_for_path("pkg/app.py")->indented_blocks);
  // The upper-case ending here and in query.HPP below show that the case of an extension does not
  // matter.
  EXPECT_TRUE(source_syntax_for_path("src/App.TSX")->template_expressions);
  // In Rust a single quote can also begin a lifetime such as 'a, so it cannot simply open a
  // string.
  EXPECT_FALSE(source_syntax_for_path("src/lib.rs")->single_quote_strings);
  EXPECT_TRUE(source_syntax_for_path("Main.java")->triple_double_quotes);
  // An unknown extension, no extension and a name that is nothing but ".py" each give no syntax.
  // Callers have to test the result before using it.
  EXPECT_FALSE(source_syntax_for_path("script.rb"));
  EXPECT_FALSE(source_syntax_for_path("Makefile"));
  EXPECT_FALSE(source_syntax_for_path(".py"));
  EXPECT_EQ(source_syntax_for_path("main.go")->family, SourceFamily::go);
  EXPECT_EQ(source_syntax_for_path("src/lib.rs")->family, SourceFamily::rust);
  EXPECT_EQ(source_syntax_for_path("x/query.HPP")->family, SourceFamily::c_like);
  EXPECT_EQ(source_syntax_for_path("a.mts")->family, SourceFamily::script);
  EXPECT_EQ(source_syntax_for_path("a.pyi")->family, SourceFamily::python);
  EXPECT_EQ(source_syntax_for_path("A.java")->family, SourceFamily::other);  // the line rules, better lexed
  // C# shares the family `other` with Java although the cases above expect its verbatim strings to
  // be recognised, so the family alone does not tell how a file is lexed.
  EXPECT_EQ(source_syntax_for_path("A.cs")->family, SourceFamily::other);
}

}  // namespace
}  // namespace lf
