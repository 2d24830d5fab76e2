/*
 * Checks the strict JSON reader, the record readers built on it and the search for repeated keys.
 * Text goes through parse_json_strict into a JsonNode, and RecordFields then takes typed fields
 * out of that node, with both stages reporting through the same JsonParseFailure. Values that are
 * already parsed go through read_record_value to the same kind of field reader, but their errors
 * have no position. A seeded random test also compares the strict reader with the general
 * parse_json.
 */
#include "core/strict_json.h"

#include <gtest/gtest.h>

#include <random>

namespace lf {
namespace {

struct Point {
  std::string name;
  std::uint32_t line = 0;
  std::optional<std::string> note;
};

// A tiny record read the way the store's fixed records are read.
std::optional<Point> read_point(std::string_view text, JsonParseFailure& failure) {
  JsonNode root;
  if (!parse_json_strict(text, root, &failure)) return std::nullopt;
  bool failed = false;
  RecordFields fields(root, "Point", failure, failed);
  // Braces evaluate their items from left to right, so the fields are read in the order name,
  // line, note.
  Point point{fields.text("name"), fields.u32("line"), fields.optional_text("note")};
  // The field calls return a value even when they fail, so the point may be used only after this
  // check.
  if (!fields.ok()) return std::nullopt;
  return point;
}

TEST(StrictJsonTest, ReadsRecordsAndKeepsNumberLiterals) {
  JsonParseFailure failure;
  // 4294967295 is the largest u32. The escapes cover a two-byte character and a surrogate pair
  // that must join into one four-byte character, and the unknown field "x" is ignored.
  std::optional<Point> point =
      read_point("{\"line\": 4294967295, \"name\": \"a\\u00e9\\ud83d\\ude00\", \"x\": [1.5e3]}", failure);
  ASSERT_TRUE(point) << failure.description;
  EXPECT_EQ(point->name, "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(point->line, 4294967295u);
  EXPECT_FALSE(point->note);
  // Negative zero passes as a u32, although -3 is refused, and an explicit null is accepted for an
  // optional field.
  ASSERT_TRUE(read_point("{\"name\":\"a\",\"line\":-0,\"note\":null}", failure));
}

TEST(StrictJsonTest, RefusalsNameTheProblemAndWhereItIs) {
  struct Case {
    std::string text;
    std::string description;
    // Both count from 1. A wrong value is placed at its first character, a missing field at the
    // start of its object, and an early end one past the last character: the 11 characters of
    // {"name":"a" give column 12.
    std::size_t line, column;
  } cases[] = {
      {"{\"name\":\"a\",\n \"line\": 1.0}", "invalid type: floating point `1.0`, expected u32", 2, 10},
      {"{\"name\":\"a\",\n \"line\": 1e2}", "invalid type: floating point `1e2`, expected u32", 2, 10},
      {"{\"name\":\"a\",\n \"line\": -3}", "invalid value: integer `-3`, expected u32", 2, 10},
      {"{\"name\":\"a\",\n \"line\": 4294967296}", "invalid value: integer `4294967296`, expected u32", 2, 10},
      {"{\"name\":\"a\",\n \"line\": \"7\"}", "invalid type: string \"7\", expected u32", 2, 10},
      {"{\"name\":\"a\",\"line\":1,\n  \"name\":\"b\"}", "duplicate field `name`", 2, 3},
      {"{\"name\":\"a\"}", "missing field `line`", 1, 1},
      {"[1]", "invalid type: sequence, expected struct Point", 1, 1},
      {"{\"name\":\"a\",\"line\":1} x", "trailing characters", 1, 23},
      {"{\"name\":\"a\",}", "trailing comma", 1, 13},
      {"{\"name\":\"a\"", "EOF while parsing an object", 1, 12},
      {"{\"name\":01}", "invalid number", 1, 10},
      {"{\"name\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string", 1, 11},
      {"{\"name\":\"\\ud800\"}", "lone leading surrogate in hex escape", 1, 16},
  };
  for (const Case& test : cases) {
    JsonParseFailure failure;
    EXPECT_FALSE(read_point(test.text, failure)) << test.text;
    // The whole text is compared, so numbers must be quoted as written: 1e2 is reported as `1e2`,
    // not as 100.
    EXPECT_EQ(failure.description, test.description) << test.text;
    EXPECT_EQ(failure.line, test.line) << test.text;
    EXPECT_EQ(failure.column, test.column) << test.text;
  }
}

TEST(StrictJsonTest, AKeyGivenTwiceIsRefusedAtAnyDepthAndFoundWithItsPath) {
  struct Case {
    std::string text;
    // The path lists the enclosing keys from the outside in, without array positions: a repeat in
    // the second element of "l" has just "l" as its path. Of several repeats, the one that comes
    // first in the text is expected. Text without a repeat, or that is not JSON, gives nothing.
    std::optional<DuplicateKey> found;
  };
  const Case cases[] = {
      {R"({"a":1,"a":2})", DuplicateKey{{}, "a"}},
      {R"({"":1,"":2})", DuplicateKey{{}, ""}},
      {R"({"scan":{"fileCount":1,"x":{},"fileCount":2}})", DuplicateKey{{"scan"}, "fileCount"}},
      {R"({"l":[{"k":1},{"k":1,"k":2}]})", DuplicateKey{{"l"}, "k"}},
      {R"({"a":{"b":[[{"c":{"d":1,"d":2}}]]}})", DuplicateKey{{"a", "b", "c"}, "d"}},
      // The object already closed is not on the path of a later duplicate.
      {R"({"k":1,"x":{"k":2},"k":3})", DuplicateKey{{}, "k"}},
      {R"({"x":{"k":1,"k":2},"k":3,"k":4})", DuplicateKey{{"x"}, "k"}},
      {R"({"a":{"k":1},"b":{"k":1}})", std::nullopt},
      {R"([{"k":1},{"k":1}])", std::nullopt},
      {"{not json", std::nullopt},
  };
  for (const Case& test : cases) {
    std::optional<DuplicateKey> found = find_duplicate_key(test.text);
    ASSERT_EQ(found.has_value(), test.found.has_value()) << test.text;
    JsonNode node;
    JsonParseFailure failure;
    const bool read = parse_json_strict(test.text, node, &failure);
    // Without a repeat the outcome of the strict read varies, since the list holds both valid
    // documents and one that is not JSON.
    if (!found) continue;
    EXPECT_EQ(found->path, test.found->path) << test.text;
    EXPECT_EQ(found->key, test.found->key) << test.text;
    // The reader every record goes through refuses the same text for the same key.
    EXPECT_FALSE(read) << test.text;
    EXPECT_EQ(failure.description, "duplicate field `" + test.found->key + "`") << test.text;
  }
  // Only the outermost path entry is named as the argument, so "x" does not appear. With an empty
  // path, as in the next check, the repeated key is itself the argument.
  EXPECT_EQ(duplicate_argument_text("save", DuplicateKey{{"meta", "x"}, "id"}),
            "invalid args `meta` for command `save`: duplicate field `id`");
  EXPECT_EQ(duplicate_argument_text("save", DuplicateKey{{}, "bookPath"}),
            "invalid args `bookPath` for command `save`: duplicate field `bookPath`");
}

TEST(StrictJsonTest, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  JsonNode root;
  JsonParseFailure failure;
  // The brackets are never closed either, but the depth limit has to stop the reader long before
  // it gets to the end of the text.
  EXPECT_FALSE(parse_json_strict(std::string(100000, '['), root, &failure));
  EXPECT_EQ(failure.description, "recursion limit exceeded");
  // A hundred levels must still be readable, so the limit cannot be lowered below that.
  EXPECT_TRUE(parse_json_strict(std::string(100, '[') + std::string(100, ']'), root, &failure));
  EXPECT_EQ(json_read_error({"trailing characters", 3, 4}), AppError::json("trailing characters at line 3 column 4"));
}

// Seeded random documents built from JSON fragments: the strict reader accepts exactly what the
// general reader accepts, apart from keys given twice, which only it refuses, and numbers beyond a
// double, which only it keeps (as literals).
TEST(StrictJsonTest, AcceptsTheSameDocumentsAsTheGeneralReader) {
  // The pieces include broken tokens and can fuse with their neighbours: "1" followed by "1.5"
  // reads as 11.5.
  const char* fragments[] = {"{",           "}",       "[",   "]",    ",",  ":",   "\"a\"", "\"b\"",
                             "\"\\u00e9\"", "\"\\q\"", "1",   "-0",   "01", "1.5", "1e",    "2E+3",
                             "-",           "true",    "nul", "null", " ",  "\n",  "\"",    "\\"};
  // The standard fixes this generator's output, and taking remainders avoids the library's own
  // distributions, so a given seed builds the same documents everywhere and a failure can be
  // repeated.
  std::mt19937 random(20261216);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    std::size_t count = 1 + random() % 8;
    for (std::size_t i = 0; i < count; ++i) text += fragments[random() % std::size(fragments)];
    Json general;
    JsonNode strict;
    JsonParseFailure failure;
    JsonParseFailure general_failure;
    bool general_ok = parse_json(text, general, &general_failure);
    bool strict_ok = parse_json_strict(text, strict, &failure);
    if (general_ok && !strict_ok && failure.description.rfind("duplicate field", 0) == 0) continue;
    // "2E+3", "1" and "1" join to 2E+311, which is too large for a double. The general reader
    // refuses it, while the strict one keeps the literal.
    if (!general_ok && strict_ok && general_failure.description.rfind("number overflow", 0) == 0) continue;
    EXPECT_EQ(strict_ok, general_ok) << text;
    accepted += strict_ok;
  }
  // Two readers that refused everything would agree as well, so enough documents must actually be
  // accepted.
  EXPECT_GT(accepted, 100);
}

struct Reading {
  double offset = 0;
  std::optional<std::uint32_t> line;
};

// Has the shape read_record_value calls. Unlike read_point it returns a Reading even on failure
// and leaves it to the caller to look at `failed`.
Reading read_reading(const JsonNode& node, JsonParseFailure& failure, bool& failed) {
  RecordFields fields(node, "Reading", failure, failed);
  Reading reading;
  reading.offset = fields.number("offset");
  reading.line = fields.optional_u32("line");
  return reading;
}

TEST(StrictJsonTest, ArgumentsAreReadByTheSameReadersWithoutPositions) {
  // An f64 field takes an integer literal too, so 3 becomes 3.0, and null leaves the optional line
  // empty.
  Result<Reading> read = read_record_value<Reading>(Json::parse(R"({"offset": 3, "line": null})"), read_reading);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->offset, 3.0);
  EXPECT_FALSE(read->line);
  read = read_record_value<Reading>(Json::parse(R"({"offset": -2.5e1, "line": 4294967295})"), read_reading);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->offset, -25.0);
  EXPECT_EQ(read->line, 4294967295u);

  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"line": 1})", "missing field `offset`"},
      {R"({"offset": "1"})", "invalid type: string \"1\", expected f64"},
      {R"({"offset": 1, "line": 1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"offset": 1, "line": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"offset": 1, "line": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"([1])", "invalid type: sequence, expected struct Reading"},
  };
  for (const Case& test : cases) {
    Result<Reading> refused = read_record_value<Reading>(Json::parse(test.text), read_reading);
    ASSERT_FALSE(refused) << test.text;
    // Equality on the full text shows that no "at line ... column ..." is added, since a parsed
    // value no longer knows where it stood.
    EXPECT_EQ(app_error_display(refused.error()), "JSON error: " + test.error);
  }
}

}  // namespace
}  // namespace lf
