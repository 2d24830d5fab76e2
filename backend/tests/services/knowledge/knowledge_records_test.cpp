// The knowledge records' generated positioned readers and writers: what a stored text reads as,
// and what the record writes back.

#include <gtest/gtest.h>

#include <functional>

#include "core/strict_json.h"
#include "services/knowledge/four_layer_store.h"
#include "services/knowledge/knowledge_files.h"

namespace lf {
namespace {

// The compact text the record writes after reading `text`, or the reader's failure with its place.
template <typename Root>
std::string read_and_write(std::string_view text, RecordFields::NodeReader<Root> read) {
  // Read only when no record comes back; it then holds the reason and the place.
  JsonParseFailure failure;
  std::optional<Root> root = read_record_text(text, read, failure);
  if (!root) {
    // Success and refusal share one string, so a case needs a single expected value. A written
    // record starts with a brace and cannot be mistaken for this prefix.
    return "refused: " + failure.description + " (" + std::to_string(failure.line) + ":" +
           std::to_string(failure.column) + ")";
  }
  return dump_compact(to_json(*root));
}

// Keys come back in the record's own order, not the stored one: a contextSnippet stored before the
// id is written after endLine, and a lineByLine stored last is written before updatedAt. Places
// count from 1 and point at the start of the wrong value: in {"facts": ["c-fact-1"]} the opening
// quote is the 12th character, hence 1:12. Changing the length or spacing of a shared fragment
// therefore shifts the expected columns.
TEST(KnowledgeRecords, StoredTextsReadAndWriteBackAsTheDescriptionsSay) {
  const std::function<std::string(std::string_view)> fact_map = [](std::string_view text) {
    return read_and_write<FactMap>(text, &read_fact_map);
  };
  // A wrong element is reported at its own place, not at its list: the list opens at column 110,
  // the number 2 inside it stands at 116.
  const std::function<std::string(std::string_view)> book_links = [](std::string_view text) {
    return read_and_write<BookLinks>(text, &read_book_links);
  };
  // A missing field has no value to point at, so its refusal names the start of the object, 1:1,
  // while a wrong lineCount is reported at the value, 1:42.
  const std::function<std::string(std::string_view)> file_index = [](std::string_view text) {
    return read_and_write<FileIndex>(text, &read_file_index);
  };
  // The stored forms of lineByLine stay distinct: null is written back as no key at all, an empty
  // list as an empty list, and an object is refused.
  const std::function<std::string(std::string_view)> explains = [](std::string_view text) {
    return read_and_write<FourLayerExplainStore>(text, &read_four_layer_explain_store);
  };
  // These fragments carry no braces, so a case can put further keys before or after them. They
  // hold just the keys a record needs to be read; the optional ones are added by the cases.
  const std::string fact = R"("id": "c-fact-1", "chapterId": "c", "chapterTitle": "C", "filePath": "a.rs", "startLine": 1, "endLine": 2)";
  const std::string link = R"("filePath": "a.rs", "name": "f", "kind": "function", "startLine": 1, "endLine": 2)";
  // One case uses this fragment for two entries, so both have the id "e"; the reader accepts the
  // repeat and keeps both in order.
  const std::string explain = R"("id": "e", "projectId": "p", "symbolName": "f", "filePath": "a.rs", "architectureContext": "a", )"
                              R"("responsibility": "r", "codeDeepDive": "d", "designRationale": "w", "updatedAt": "t")";
  struct Case {
    const char* name;
    // Refers to one of the function objects above, which live until the test ends; several cases
    // share the same reader.
    const std::function<std::string(std::string_view)>& read;
    // The stored text may be spaced freely, but the written text must match the compact output
    // byte for byte, including the key order.
    std::string text, written;
  } cases[] = {
      {"optional keys missing are left out", fact_map, "{\"facts\": [{" + fact + "}]}",
       R"({"facts":[{"id":"c-fact-1","chapterId":"c","chapterTitle":"C","filePath":"a.rs","startLine":1,"endLine":2}]})"},
      {"null optional keys read as absent and unknown keys are dropped", fact_map,
       "{\"facts\": [{\"handAdded\": [1], \"contextSnippet\": \"s\", " + fact + ", \"paragraphId\": null}], \"v\": 2}",
       R"({"facts":[{"id":"c-fact-1","chapterId":"c","chapterTitle":"C","filePath":"a.rs","startLine":1,"endLine":2,"contextSnippet":"s"}]})"},
      {"a fact that is no object", fact_map, R"({"facts": ["c-fact-1"]})",
       "refused: invalid type: string \"c-fact-1\", expected struct FactMapEntry (1:12)"},
      {"a line number of text", fact_map,
       R"({"facts": [{"id": "c-fact-1", "chapterId": "c", "chapterTitle": "C", "filePath": "a.rs", "startLine": "3", "endLine": 2}]})",
       "refused: invalid type: string \"3\", expected u32 (1:103)"},
      {"lists of texts come back in their order", book_links,
       "{\"links\": [{" + link + ", \"chapterIds\": [\"b\", \"a\"], \"factIds\": []}]}",
       R"({"links":[{"filePath":"a.rs","name":"f","kind":"function","startLine":1,"endLine":2,"chapterIds":["b","a"],"factIds":[]}]})"},
      {"a list that is a text", book_links, "{\"links\": [{" + link + ", \"chapterIds\": \"a\", \"factIds\": []}]}",
       "refused: invalid type: string \"a\", expected a sequence (1:110)"},
      {"a list holding a number", book_links, "{\"links\": [{" + link + ", \"chapterIds\": [\"a\", 2], \"factIds\": []}]}",
       "refused: invalid type: integer `2`, expected a string (1:116)"},
      {"a count of text", file_index, R"({"files": [{"path": "a.rs", "lineCount": "3", "language": "rust"}]})",
       "refused: invalid type: string \"3\", expected u32 (1:42)"},
      {"the root list missing", file_index, R"({"file": []})", "refused: missing field `files` (1:1)"},
      {"line explanations: null is none, the number may be missing, other keys go", explains,
       "{\"explains\": [{" + explain + ", \"lineByLine\": null}, {" + explain +
           ", \"lineByLine\": [{\"sourceLine\": \"x\", \"explanation\": \"y\", \"note\": 1}, "
           "{\"lineNumber\": 4, \"sourceLine\": \"z\", \"explanation\": \"w\"}]}]}",
       R"({"explains":[{"id":"e","projectId":"p","symbolName":"f","filePath":"a.rs","architectureContext":"a",)"
       R"("responsibility":"r","codeDeepDive":"d","designRationale":"w","updatedAt":"t"},)"
       R"({"id":"e","projectId":"p","symbolName":"f","filePath":"a.rs","architectureContext":"a",)"
       R"("responsibility":"r","codeDeepDive":"d","designRationale":"w","lineByLine":[{"sourceLine":"x","explanation":"y"},)"
       R"({"lineNumber":4,"sourceLine":"z","explanation":"w"}],"updatedAt":"t"}]})"},
      {"an empty line list stays an empty list", explains, "{\"explains\": [{" + explain + ", \"lineByLine\": []}]}",
       R"({"explains":[{"id":"e","projectId":"p","symbolName":"f","filePath":"a.rs","architectureContext":"a",)"
       R"("responsibility":"r","codeDeepDive":"d","designRationale":"w","lineByLine":[],"updatedAt":"t"}]})"},
      {"a line list that is an object", explains, "{\"explains\": [{" + explain + ", \"lineByLine\": {}}]}",
       "refused: invalid type: map, expected a sequence (1:212)"},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const Case& test : cases) EXPECT_EQ(test.read(test.text), test.written) << test.name;
}

}  // namespace
}  // namespace lf
