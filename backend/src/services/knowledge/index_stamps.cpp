#include "services/knowledge/index_stamps.h"

#include "core/json.h"

namespace lf {

std::string index_stamps_text(const IndexStamps& stamps) {
  std::string text;
  append_index_stamps_text(text, stamps);
  return text;
}

std::optional<IndexStamps> parse_index_stamps(std::string_view text) {
  // As written, without building a document; any other layout through the general reader.
  if (IndexStamps written; scan_index_stamps_text(text, written)) return written;
  Json root;
  if (!parse_json(text, root)) return std::nullopt;
  Result<IndexStamps> stamps = read_index_stamps(root);
  if (!stamps) return std::nullopt;
  return std::move(stamps).value();
}

}  // namespace lf
