#pragma once

// The code workspace's views of source files: a whole file with its symbols, a line range, and
// which of an outline's key files exist.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/source/source_file_access.records.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

Result<SourceFileView> read_source_file(const std::string& source_path, const std::string& file_path);
Result<SourceSnippet> read_source_snippet(const std::string& source_path, const std::string& file_path,
                                          std::uint32_t start_line, std::uint32_t end_line);
// No search by name: a key file counts only at the path it names.
Result<KeyFileValidation> validate_key_files(const std::string& source_path, const std::vector<std::string>& key_files);

}  // namespace lf
