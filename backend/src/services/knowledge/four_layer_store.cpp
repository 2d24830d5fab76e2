/*
 * Keeps a book's explanation records in one JSON file in its knowledge folder. Loading parses the
 * whole file; saving reads it again under the book's write lock, replaces or appends one record
 * and writes the full list back. Both use the same parser, so a text that does not parse ends a
 * save before anything is overwritten.
 */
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

namespace {

fs::path store_file(const fs::path& book) { return book / kKnowledgeFolder / kFourLayerExplainsFile; }

// The records of a store text that is not blank.
Result<std::vector<FourLayerExplainRecord>> parse_store_text(const fs::path& file, std::string_view text) {
  JsonParseFailure failure;
  std::optional<FourLayerExplainStore> store = read_record_text(text, &read_four_layer_explain_store, failure);
  if (!store) return json_file_parse_error(file, failure);
  return std::move(store->explains);
}

}  // namespace

Result<FourLayerExplainRecord> read_four_layer_record(const Json& value) {
  return read_record_value<FourLayerExplainRecord>(value, read_four_layer_explain_record);
}

// Case and outer blanks do not count: " Src/A.cpp " with "Run" and "src/a.cpp" with "run" both
// give "src/a.cpp::run".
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
  // Held until return, so another save cannot write between the read and the write below and lose
  // its record.
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  fs::path file = store_file(book);
  FourLayerExplainStore store;
  std::vector<FourLayerExplainRecord>& records = store.explains;
  if (regular_file_exists(file)) {
    TRY_ASSIGN(std::string text, read_json_file_text(file));
    // Empty text means no records here, while loading reports it as an error.
    if (!text.empty()) {
      TRY_ASSIGN(records, parse_store_text(file, text));
    }
  }
  std::string key = four_layer_record_key(record);
  auto same = std::find_if(records.begin(), records.end(), [&](const FourLayerExplainRecord& stored) {
    return four_layer_record_key(stored) == key;
  });
  // The first match is overwritten where it stands, so the order of records stays.
  if (same != records.end()) {
    *same = record;
  } else {
    records.push_back(record);
  }
  TRY(create_dir_all(file.parent_path()));
  return write_json_pretty(file, to_json(store));
}

}  // namespace lf
