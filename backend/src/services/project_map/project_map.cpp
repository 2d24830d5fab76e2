#include "services/project_map/project_map.h"

#include "core/strict_json.h"
#include "core/text.h"

namespace lf {

Result<ProjectMap> parse_project_map(std::string_view text) {
  if (!is_valid_utf8(text)) return AppError::json("stream did not contain valid UTF-8");
  std::string_view document = trim(strip_utf8_bom(text));
  // The strict pass refuses what the value reader cannot see once parsed: a key given twice
  // (the parsed value would keep only one of them) and anything after the document.
  JsonNode node;
  JsonParseFailure failure;
  if (!parse_json_strict(document, node, &failure)) return json_read_error(failure);
  Json value;
  if (!parse_json(document, value, &failure)) return json_read_error(failure);
  return read_project_map_value(value);
}

}  // namespace lf
