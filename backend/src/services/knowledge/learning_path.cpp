#include "services/knowledge/learning_path.h"

#include <limits>

#include "core/json_fields.h"
#include "core/json_file.h"

namespace lf {

namespace {

std::optional<std::uint32_t> line_field(const Json& step, const char* key) {
  std::optional<std::uint64_t> number = json_whole_number(step, key);
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

}  // namespace

std::filesystem::path learning_path_file(const std::filesystem::path& book) { return book / "project-map.json"; }

std::vector<LearningStep> load_learning_path(const std::filesystem::path& book) {
  Result<Json> map = read_json_file(learning_path_file(book));
  if (!map) return {};
  std::vector<LearningStep> steps;
  for (const Json& item : json_array_member(*map, "learningPath")) {
    LearningStep step;
    step.id = json_text(item, "id").value_or("");
    step.title = json_text(item, "title").value_or("");
    step.kind = json_text(item, "kind").value_or("step");
    step.reason = json_text(item, "reason");
    step.file_path = json_text(item, "filePath");
    step.start_line = line_field(item, "startLine");
    step.end_line = line_field(item, "endLine");
    step.key_concepts = json_text_items(item, "keyConcepts");
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace lf
