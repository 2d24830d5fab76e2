/*
 * Turns the stored learning steps of a book's project map into plain steps, in stored order,
 * replacing missing text with defaults and leaving the optional fields unset.
 */
#include "services/knowledge/learning_path.h"

#include "core/json_file.h"
#include "services/knowledge/learning_path.records.h"

namespace lf {

std::filesystem::path learning_path_file(const std::filesystem::path& book) { return book / "project-map.json"; }

std::vector<LearningStep> load_learning_path(const std::filesystem::path& book) {
  Result<Json> map = read_json_file(learning_path_file(book));
  if (!map) return {};
  std::vector<LearningStep> steps;
  // `value_or` returns its own vector, which the loop keeps alive after the temporary record it
  // came from is gone.
  for (const StoredLearningStep& item : read_stored_learning_path(*map).learning_path.value_or(std::vector<StoredLearningStep>{})) {
    LearningStep step;
    step.id = item.id.value_or("");
    step.title = item.title.value_or("");
    step.kind = item.kind.value_or("step");
    step.reason = item.reason;
    step.file_path = item.file_path;
    step.start_line = item.start_line;
    step.end_line = item.end_line;
    step.key_concepts = item.key_concepts.value_or(std::vector<std::string>{});
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace lf
