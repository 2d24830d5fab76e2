// Ignore files: any content loads, and the entries it yields are matched against paths made from
// the same bytes without fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "services/source/ignore_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lf::IgnoreNameSet names;
  lf::add_ignore_file_entries(text, names);
  // Every entry is normalized: "\" always becomes "/".
  for (const std::string& entry : names) {
    if (entry.find('\\') != std::string::npos) __builtin_trap();
  }
  std::vector<std::filesystem::path> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size() && parts.size() < 16; ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\n') {
      if (i > start) parts.emplace_back(std::string(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  bool ignored = lf::is_ignored_relative(parts, names);
  // A walk's own parts that are entries of the set are always ignored.
  if (!parts.empty() && names.count(parts.front().string()) && !ignored) __builtin_trap();
  return 0;
}
