/*
 * Maps a file's extension to the language id the code viewer expects, through a fixed table that
 * is built on the first call and shared by later ones.
 */
#include "services/source/language_ids.h"

#include <unordered_map>

#include "services/source/file_classification.h"

namespace lf {

std::string language_id_for_path(const std::filesystem::path& path) {
  // Keys are lower-case and carry no dot, and the lookup is exact, so an extension in another form
  // falls through to "text". The table sees nothing but the extension: "h" gives "c" even for a
  // header written in C++.
  static const std::unordered_map<std::string, std::string> ids = {
      {"c", "c"},           {"h", "c"},          {"cc", "cpp"},         {"cu", "cpp"},
      {"hh", "cpp"},        {"cpp", "cpp"},      {"cxx", "cpp"},        {"hpp", "cpp"},
      {"hxx", "cpp"},       {"m", "objective-c"}, {"mm", "objective-cpp"}, {"ts", "typescript"},
      {"tsx", "typescript"}, {"js", "javascript"}, {"jsx", "javascript"}, {"mjs", "javascript"},
      {"cjs", "javascript"}, {"rs", "rust"},      {"py", "python"},      {"go", "go"},
      {"cs", "csharp"},     {"csx", "csharp"},   {"kt", "kotlin"},      {"kts", "kotlin"},
      {"rb", "ruby"},       {"sc", "scala"},     {"scala", "scala"},    {"swift", "swift"},
      {"java", "java"},     {"dart", "dart"},    {"json", "json"},      {"md", "markdown"},
      {"vue", "vue"},       {"svelte", "svelte"}, {"php", "php"},       {"lua", "lua"},
      {"zig", "zig"},
  };
  std::optional<std::string> extension = file_extension(path);
  if (!extension) return "text";
  auto found = ids.find(*extension);
  return found == ids.end() ? "text" : found->second;
}

}  // namespace lf
