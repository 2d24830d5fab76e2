/*
 * Exercises the project map's JSON form and its storage on disk. A map built in code is written,
 * compared as exact text and read back, while minimal_map() supplies a valid document that the
 * other tests damage or vary. The readers that take a value or text report an error with a
 * message; the file reader gives just an empty optional, whatever went wrong. The store tests also
 * tie the file's content to the same pretty-printed form.
 */
#include "services/project_map/project_map.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "services/project_map/project_map_store.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The smallest map the reader takes, with one module and one step to vary.
Json minimal_map() {
  // The refusal test edits this document by searching for exact fragments of its compact form,
  // such as "order":1 or "title":"T". Changing those values, or adding an earlier match, makes
  // those cases hit the wrong place or find nothing.
  return Json::parse(R"({"version":1,"builtAt":"t","overview":{"projectName":"p","bookTitle":"b","summary":"s","techStack":[]},
    "layers":[],"modules":[{"id":"m","title":"T","summary":"","coreFocus":"","keyFiles":[],"dependsOn":[],"order":1}],
    "learningPath":[{"id":"s","title":"S","kind":"chapter"}],"conceptDistribution":[],
    "keyFunctions":[{"name":"f","kind":"function","filePath":"a.rs","startLine":1,"endLine":2,"chapterIds":[],"factCount":0}],
    "diagrams":{"architectureLayers":"a","moduleDependencies":"m","dataFlow":"d"}})");
}

TEST(ProjectMapRecordTest, WritesFieldOrderOmitsAbsentValuesButWritesReasonAsNull) {
  ProjectMap map;
  map.built_at = "2026-01-02T03:04:05+00:00";
  map.map_source = "ai";
  // The fourth value is absent and must leave no key behind, while the fifth appears as
  // problemSolved.
  map.overview = {"项目", "书", "摘要", std::nullopt, std::string("问题"), {"Rust"}};
  map.modules.push_back({"m", "模块", "", "", std::nullopt, std::nullopt, {"src/a.rs"}, {}, 0});
  // The step's reason is left unset on purpose: it is the absent value that must appear as null,
  // unlike the quiz entry's missing third value, which is omitted.
  ProjectMapLearningStep step;
  step.id = "s";
  step.title = "S";
  step.kind = "chapter";
  step.start_line = 4;
  step.quiz = std::vector<LearningStepQuiz>{{"q", "a", std::nullopt}};
  map.learning_path.push_back(step);
  map.diagrams = {"A", "M", "D", std::nullopt};
  // Comparing the whole text pins key order, two-space indentation and Chinese text written as
  // plain UTF-8 rather than as escapes. The version of 1 comes from the default, since nothing
  // above sets it.
  EXPECT_EQ(dump_pretty(to_json(map)), R"({
  "version": 1,
  "builtAt": "2026-01-02T03:04:05+00:00",
  "mapSource": "ai",
  "overview": {
    "projectName": "项目",
    "bookTitle": "书",
    "summary": "摘要",
    "problemSolved": "问题",
    "techStack": [
      "Rust"
    ]
  },
  "layers": [],
  "modules": [
    {
      "id": "m",
      "title": "模块",
      "summary": "",
      "coreFocus": "",
      "keyFiles": [
        "src/a.rs"
      ],
      "dependsOn": [],
      "order": 0
    }
  ],
  "learningPath": [
    {
      "id": "s",
      "title": "S",
      "kind": "chapter",
      "reason": null,
      "startLine": 4,
      "quiz": [
        {
          "question": "q",
          "answer": "a"
        }
      ]
    }
  ],
  "conceptDistribution": [],
  "keyFunctions": [],
  "diagrams": {
    "architectureLayers": "A",
    "moduleDependencies": "M",
    "dataFlow": "D"
  }
})");
  // The null reason must read back as absent, or the two maps would differ.
  Result<ProjectMap> back = read_project_map_value(to_json(map));
  ASSERT_TRUE(back) << back.error().detail;
  EXPECT_EQ(*back, map);
}

TEST(ProjectMapRecordTest, ReaderRefusesBadValuesWithItsText) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  std::string good = dump_compact(minimal_map());
  // Works on a fresh copy and changes the first match only. The fragment must occur in the
  // document: otherwise find gives npos and replace throws std::out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Integers must fit in 32 bits, so 4294967296, one past the largest, is refused. Numbers written
  // with a fraction or an exponent are refused even when whole: 1.0 fails, and 1e3 is reported as
  // 1000.0. A repeated key is an error rather than the last value winning.
  Case cases[] = {
      {"negative startLine", replaced("\"startLine\":1", "\"startLine\":-1"),
       "invalid value: integer `-1`, expected u32"},
      {"fractional order", replaced("\"order\":1", "\"order\":1.0"), "invalid type: floating point `1.0`, expected u32"},
      {"exponent order", replaced("\"order\":1", "\"order\":1e3"),
       "invalid type: floating point `1000.0`, expected u32"},
      {"order too large", replaced("\"order\":1", "\"order\":4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"duplicate key", replaced("\"order\":1", "\"order\":1,\"order\":2"), "duplicate field `order` at line 1 column"},
      {"missing order", replaced(",\"order\":1", ""), "missing field `order`"},
      {"null required text", replaced("\"title\":\"T\"", "\"title\":null"), "invalid type: null, expected a string"},
      {"second document", good + " {}", "trailing characters at line 1 column"},
      {"stray character", good + "x", "trailing characters at line 1 column"},
      {"only a byte-order mark", "\xEF\xBB\xBF\n\n  ", "EOF while parsing a value at line 1 column 1"},
  };
  for (const Case& test : cases) {
    Result<ProjectMap> map = parse_project_map(test.text);
    ASSERT_FALSE(map) << test.name;
    EXPECT_EQ(map.error().kind, AppError::Kind::Json) << test.name;
    // A substring match is enough here, because some expected messages stop at the word "column"
    // and leave the position open.
    EXPECT_NE(map.error().detail.find(test.message), std::string::npos) << test.name << ": " << map.error().detail;
  }
}

TEST(ProjectMapRecordTest, ReaderAcceptsAnyVersionNullOptionalsAndDropsUnknownKeys) {
  Json value = minimal_map();
  // The version is not checked against a supported one; 7 is read and kept as it stands.
  value["version"] = 7;
  value["mapSource"] = nullptr;
  value["modules"][0]["order"] = 0;
  value["modules"][0]["extra"] = "gone";
  value["learningPath"][0]["whyFirst"] = nullptr;
  // A leading byte-order mark and blank space around the document are skipped, although a mark
  // with nothing after it is refused above.
  Result<ProjectMap> map = parse_project_map("\xEF\xBB\xBF \n" + dump_pretty(value) + "\n\n");
  ASSERT_TRUE(map) << map.error().detail;
  EXPECT_EQ(map->version, 7u);
  EXPECT_FALSE(map->map_source);
  EXPECT_EQ(map->modules[0].order, 0u);
  Json written = to_json(*map);
  EXPECT_FALSE(written.contains("mapSource"));
  EXPECT_FALSE(written["modules"][0].contains("extra"));
  EXPECT_FALSE(written["learningPath"][0].contains("whyFirst"));
  // The input has no reason key at all, yet the written step gains one holding null. An absent
  // whyFirst is dropped instead.
  EXPECT_TRUE(written["learningPath"][0]["reason"].is_null());
}

TEST(ProjectMapStoreTest, FileReaderGivesNothingForEveryBrokenFileAndWriterReplacesWhole) {
  TempDir folder;
  fs::path file = folder / "project-map.json";
  // Nothing has been created at this path yet, so this is the missing-file case.
  EXPECT_FALSE(read_project_map(file));
  write_text(file, "\xEF\xBB\xBF\n  \n");
  EXPECT_FALSE(read_project_map(file));
  // The byte 0xFF can't occur in UTF-8. The rest is a valid map, so that one byte alone must make
  // the read fail.
  write_text(file, "\xFF" + dump_compact(minimal_map()));
  EXPECT_FALSE(read_project_map(file));
  fs::create_directory(folder / "dir.json");
  EXPECT_FALSE(read_project_map(folder / "dir.json"));

  Result<ProjectMap> map = read_project_map_value(minimal_map());
  ASSERT_TRUE(map);
  map->overview.summary = "中文摘要";
  // The target still holds the broken text from above, so this write has to replace existing
  // content, not just create a file.
  ASSERT_TRUE(write_project_map(file, *map));
  EXPECT_EQ(read_text(file), dump_pretty(to_json(*map)));
  EXPECT_NE(read_text(file).find("中文摘要"), std::string::npos);
  std::optional<ProjectMap> back = read_project_map(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *map);
  // Written through a temporary file and a rename: no leftovers beside the map.
  std::size_t entries = 0;
  // Counts what is left in the folder; a temporary file that was not renamed or removed would
  // raise the total to three.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // the map and dir.json
}

}  // namespace
}  // namespace lf
