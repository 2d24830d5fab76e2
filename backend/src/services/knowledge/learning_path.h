#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lf {

// The learning path of a book's project map (<book>/project-map.json), read for the knowledge
// search only: the project map itself belongs to its own module, so this reads the few fields the
// search shows, leniently, and nothing else.
struct LearningStep {
  std::string id;
  std::string title;
  std::string kind = "step";
  std::optional<std::string> reason;
  std::optional<std::string> file_path;
  std::optional<std::uint32_t> start_line;
  std::optional<std::uint32_t> end_line;
  std::vector<std::string> key_concepts;
};

// The file the learning path is read from: the book's project map.
std::filesystem::path learning_path_file(const std::filesystem::path& book);

// The steps of `learningPath`; none when the file cannot be read or parsed, its root is no object
// or `learningPath` is no array. A field of another kind counts as missing.
std::vector<LearningStep> load_learning_path(const std::filesystem::path& book);

}  // namespace lf
