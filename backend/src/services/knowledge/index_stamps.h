#pragma once

// The stamps file beside the knowledge index (`index-stamps.json`); its records are described in
// index_stamps.records.json, which generates its writer and the reader of its written layout.

#include <optional>
#include <string>
#include <string_view>

#include "services/knowledge/index_stamps.records.h"

namespace lf {

// The file's text: pretty JSON with two-space indentation and no final line break, members in the
// order version (2), source, builtAtNs, files, chapters; a file's members path, size, mtimeNs,
// inode; a chapter's file, id, title, factCount, then its stamp's three when it has one.
std::string index_stamps_text(const IndexStamps& stamps);

// A stamps file's text; nothing when it is not such a file. A list holding an entry that is not
// as written is read as empty, as is a missing `chapters`: nothing of it is trusted.
std::optional<IndexStamps> parse_index_stamps(std::string_view text);

}  // namespace lf
