#include "services/knowledge/four_layer_store.h"

#include <algorithm>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "services/knowledge/knowledge_files.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

Json to_json(const CodeLineExplanation& line) {
  Json out = Json::object();
  if (line.line_number) out["lineNumber"] = *line.line_number;
  out["sourceLine"] = line.source_line;
  out["explanation"] = line.explanation;
  return out;
}

Json to_json(const FourLayerExplainRecord& record) {
  Json out = Json::object();
  out["id"] = record.id;
  out["projectId"] = record.project_id;
  out["symbolName"] = record.symbol_name;
  out["filePath"] = record.file_path;
  out["architectureContext"] = record.architecture_context;
  out["responsibility"] = record.responsibility;
  out["codeDeepDive"] = record.code_deep_dive;
  out["designRationale"] = record.design_rationale;
  if (record.summary) out["summary"] = *record.summary;
  if (record.line_by_line) {
    Json lines = Json::array();
    for (const CodeLineExplanation& line : *record.line_by_line) lines.push_back(to_json(line));
    out["lineByLine"] = std::move(lines);
  }
  if (record.snippet_start_line) out["snippetStartLine"] = *record.snippet_start_line;
  if (record.snippet_end_line) out["snippetEndLine"] = *record.snippet_end_line;
  out["updatedAt"] = record.updated_at;
  return out;
}

namespace {

CodeLineExplanation read_line_node(const JsonNode& node, JsonParseFailure& failure, bool& failed) {
  RecordFields fields(node, "CodeLineExplanationRecord", failure, failed);
  CodeLineExplanation line;
  line.line_number = fields.optional_u32("lineNumber");
  line.source_line = fields.text("sourceLine");
  line.explanation = fields.text("explanation");
  return line;
}

FourLayerExplainRecord read_record_node(const JsonNode& node, JsonParseFailure& failure, bool& failed) {
  RecordFields fields(node, "FourLayerExplainRecord", failure, failed);
  FourLayerExplainRecord record;
  record.id = fields.text("id");
  record.project_id = fields.text("projectId");
  record.symbol_name = fields.text("symbolName");
  record.file_path = fields.text("filePath");
  record.architecture_context = fields.text("architectureContext");
  record.responsibility = fields.text("responsibility");
  record.code_deep_dive = fields.text("codeDeepDive");
  record.design_rationale = fields.text("designRationale");
  record.summary = fields.optional_text("summary");
  const JsonNode* lines = node.find("lineByLine");
  if (lines && lines->type != JsonNode::Type::Null) {
    record.line_by_line.emplace();
    for (const JsonNode& item : fields.array("lineByLine")) {
      record.line_by_line->push_back(read_line_node(item, failure, failed));
      if (failed) break;
    }
  }
  record.snippet_start_line = fields.optional_u32("snippetStartLine");
  record.snippet_end_line = fields.optional_u32("snippetEndLine");
  record.updated_at = fields.text("updatedAt");
  return record;
}

fs::path store_file(const fs::path& book) { return book / kKnowledgeFolder / kFourLayerExplainsFile; }

// The records of a store text that is not blank.
Result<std::vector<FourLayerExplainRecord>> parse_store_text(const fs::path& file, std::string_view text) {
  JsonNode root;
  JsonParseFailure failure;
  bool failed = !parse_json_strict(text, root, &failure);
  std::vector<FourLayerExplainRecord> records;
  if (!failed) {
    RecordFields fields(root, "FourLayerExplainStore", failure, failed);
    for (const JsonNode& item : fields.array("explains")) {
      records.push_back(read_record_node(item, failure, failed));
      if (failed) break;
    }
  }
  if (failed) return json_file_parse_error(file, failure);
  return records;
}

Json store_to_json(const std::vector<FourLayerExplainRecord>& records) {
  Json explains = Json::array();
  for (const FourLayerExplainRecord& record : records) explains.push_back(to_json(record));
  Json out = Json::object();
  out["explains"] = std::move(explains);
  return out;
}

}  // namespace

Result<FourLayerExplainRecord> read_four_layer_record(const Json& value) {
  return read_record_value<FourLayerExplainRecord>(value, read_record_node);
}

std::string four_layer_record_key(const FourLayerExplainRecord& record) {
  return to_lower_unicode(trim(record.file_path)) + "::" + to_lower_unicode(trim(record.symbol_name));
}

Result<std::vector<FourLayerExplainRecord>> parse_four_layer_store(const fs::path& file) {
  TRY_ASSIGN(std::string text, read_json_file_text(file));
  if (text.empty()) return empty_json_file_error(file);
  return parse_store_text(file, text);
}

Result<std::vector<FourLayerExplainRecord>> load_four_layer_store(const fs::path& book) {
  fs::path file = store_file(book);
  if (!regular_file_exists(file)) return std::vector<FourLayerExplainRecord>{};
  return parse_four_layer_store(file);
}

Status save_four_layer_explain(const fs::path& book, const FourLayerExplainRecord& record) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  fs::path file = store_file(book);
  std::vector<FourLayerExplainRecord> records;
  if (regular_file_exists(file)) {
    TRY_ASSIGN(std::string text, read_json_file_text(file));
    if (!text.empty()) {
      TRY_ASSIGN(records, parse_store_text(file, text));
    }
  }
  std::string key = four_layer_record_key(record);
  auto same = std::find_if(records.begin(), records.end(), [&](const FourLayerExplainRecord& stored) {
    return four_layer_record_key(stored) == key;
  });
  if (same != records.end()) {
    *same = record;
  } else {
    records.push_back(record);
  }
  TRY(create_dir_all(file.parent_path()));
  return write_json_pretty(file, store_to_json(records));
}

}  // namespace lf
