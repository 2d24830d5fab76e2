// JSON readers: the strict record reader and the general reader take any bytes without fault, and
// what the general reader accepts survives key sorting and writing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lf::JsonNode node;
  lf::JsonParseFailure failure;
  if (!lf::parse_json_strict(text, node, &failure)) {
    if (failure.description.empty() || failure.line == 0 || failure.column == 0) __builtin_trap();
    (void)lf::json_read_error(failure);
  } else if (node.type == lf::JsonNode::Type::Object) {
    // Reading record fields from whatever object came in never faults.
    bool failed = false;
    lf::RecordFields fields(node, "record", failure, failed);
    (void)fields.text("a");
    (void)fields.optional_u32("b");
    (void)fields.optional_text_list("c");
    (void)fields.optional_array("d");
    (void)fields.number("e");
  }

  lf::Json value;
  lf::JsonParseFailure general_failure;
  if (lf::parse_json(text, value, &general_failure)) {
    lf::Json sorted = lf::sort_keys(value);
    std::string written = lf::dump_pretty(sorted);
    lf::Json again;
    if (!lf::parse_json(written, again, nullptr)) __builtin_trap();
    (void)lf::node_from_json(value);
    (void)lf::dump_compact(value);
  }
  return 0;
}
