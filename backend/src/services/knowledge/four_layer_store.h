#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/knowledge/four_layer_store.records.h"

namespace lf {

// Four-layer explanations of code that the page saves with a book, in the book's knowledge folder
// (the records: four_layer_store.records.json).
inline constexpr const char* kFourLayerExplainsFile = "four-layer-explains.json";

// The `record` argument, by the same rules as the store file's records.
Result<FourLayerExplainRecord> read_four_layer_record(const Json& value);

// Trimmed, lower-cased file path, "::", trimmed, lower-cased symbol name.
std::string four_layer_record_key(const FourLayerExplainRecord& record);

// The records of a store file: `Io` when unreadable, "File is empty: {}", or "Failed to parse
// JSON file {} …" when it does not hold a store.
Result<std::vector<FourLayerExplainRecord>> parse_four_layer_store(const std::filesystem::path& file);

// The book's records; none when the store file is not a regular file.
Result<std::vector<FourLayerExplainRecord>> load_four_layer_store(const std::filesystem::path& book);

// Replaces the first record with the same key in place or appends, then writes the store (creating
// the knowledge folder). A blank store file counts as empty; a store file that cannot be read or
// parsed is refused with its error and left as it is.
Status save_four_layer_explain(const std::filesystem::path& book, const FourLayerExplainRecord& record);

}  // namespace lf
