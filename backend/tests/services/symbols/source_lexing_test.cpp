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

std::string without_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(SourceLexingTest, BlanksStringsAndCommentsAndKeepsPositions) {
  const LexCase cases[] = {
      {"a URL in a string is not a comment; a trailing comment is", "a.ts",
       "const u = \"http://x/*\"; // { note\nf();\n",
       {"const u = \"          \";", "f();"},
       {"const u = \"http://x/*\"; // { note", "f();"},
       {false, false}},
      {"block comments across lines; a regular expression's \"/*\" is no opening", "a.js",
       "a /* one\ntwo */ b\nre = /\\/*x/;\n",
       {"a", "       b", "re = /    /;"},
       {"a", "       b", "re = /\\/*x/;"},
       {false, true, false}},
      {"backticks and quotes inside regular expressions open nothing; a division is no regular expression",
       "a.ts",
       "const R = /`?[^`\"]*`?/g; f(/'/);\nx = a / b + c / d;\nreturn /[/`]/.test(s) ? 1 : 0;\n",
       {"const R = /          /g; f(/ /);", "x = a / b + c / d;", "return /    /.test(s) ? 1 : 0;"},
       {"const R = /`?[^`\"]*`?/g; f(/'/);", "x = a / b + c / d;", "return /[/`]/.test(s) ? 1 : 0;"},
       {false, false, false}},
      {"template literals nest through ${…} and end on their closing backtick", "a.ts",
       "s = `a ${f(`b ${c}`)} {\n;}` + \"`\";\n",
       {"s =", "    + \" \";"},
       {"s =", "    + \"`\";"},
       {false, true}},
      {"an escaped backtick stays inside", "a.ts", "s = `\\`\n`;\n", {"s =", " ;"}, {"s =", " ;"}, {false, true}},
      {"Python: a triple-quoted string with an escaped quote, '#' comments, brackets and \"\\\"", "a.py",
       "x = '''a\nb\\''' c'''  # '''\ny = (1,\n2) \\\n+ 3\nz = \"'''\"\n",
       {"x =", "", "y = (1,", "2) \\", "+ 3", "z = \"   \""},
       {"x =", "            # '''", "y = (1,", "2) \\", "+ 3", "z = \"'''\""},  // "#" comments still count
       {false, true, false, true, true, false}},
      {"Rust: a lifetime does not open a string", "a.rs", "fn f<'a>(x: &'a str) { /* c */ }\n",
       {"fn f<'a>(x: &'a str) {         }"},
       {"fn f<'a>(x: &'a str) {         }"},
       {false}},
  };
  for (const LexCase& c : cases) {
    std::optional<SourceSyntax> syntax = source_syntax_for_path(c.file);
    ASSERT_TRUE(syntax) << c.what;
    std::vector<std::string_view> lines = split_lines(c.text);
    std::vector<LexedLine> lexed = lex_source_lines(lines, *syntax);
    ASSERT_EQ(lexed.size(), c.code.size()) << c.what;
    for (std::size_t i = 0; i < lexed.size(); ++i) {
      EXPECT_EQ(lexed[i].code.size(), lines[i].size()) << c.what;
      EXPECT_EQ(without_trailing_blanks(lexed[i].code), c.code[i]) << c.what << " line " << i + 1;
      EXPECT_EQ(without_trailing_blanks(lexed[i].counted), c.counted[i]) << c.what << " line " << i + 1;
      EXPECT_EQ(lexed[i].continues, c.continues[i]) << c.what << " line " << i + 1;
    }
  }
}

TEST(SourceLexingTest, KnowsLanguagesByExtension) {
  EXPECT_TRUE(source_syntax_for_path("pkg/app.py")->indented_blocks);
  EXPECT_TRUE(source_syntax_for_path("src/App.TSX")->template_expressions);
  EXPECT_FALSE(source_syntax_for_path("src/lib.rs")->single_quote_strings);
  EXPECT_TRUE(source_syntax_for_path("Main.java")->triple_double_quotes);
  EXPECT_FALSE(source_syntax_for_path("script.rb"));
  EXPECT_FALSE(source_syntax_for_path("Makefile"));
  EXPECT_FALSE(source_syntax_for_path(".py"));
}

}  // namespace
}  // namespace lf
