#pragma once

// The project map: a reader's picture of a source tree (overview, layers, modules, learning path,
// concepts, key functions, diagrams). Three makers write it: the model ("ai"), the builder from a
// scan ("scan-heuristic") and the builder from a book ("book-heuristic").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

inline constexpr const char* kMapSourceAi = "ai";
inline constexpr const char* kMapSourceScan = "scan-heuristic";
inline constexpr const char* kMapSourceBook = "book-heuristic";

struct ProjectMapOverview {
  std::string project_name;
  std::string book_title;
  std::string summary;
  std::optional<std::string> one_liner;
  std::optional<std::string> problem_solved;
  std::vector<std::string> tech_stack;
  bool operator==(const ProjectMapOverview&) const = default;
};

struct ProjectMapLayer {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> module_ids;
  bool operator==(const ProjectMapLayer&) const = default;
};

struct ProjectMapModule {
  std::string id;
  std::string title;
  std::string summary;
  std::string core_focus;
  std::optional<std::string> why_exists;
  std::optional<std::string> key_takeaway;
  std::vector<std::string> key_files;  // source-relative, "/" separators
  std::vector<std::string> depends_on;  // module ids
  std::uint32_t order = 0;
  bool operator==(const ProjectMapModule&) const = default;
};

struct LearningStepQuiz {
  std::string question;
  std::string answer;
  std::optional<std::vector<std::string>> options;
  bool operator==(const LearningStepQuiz&) const = default;
};

struct ProjectMapLearningStep {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<std::string> reason;  // written as null when absent
  std::optional<std::string> why_first;
  std::optional<std::string> after_reading;
  std::optional<std::string> skip_if;
  std::optional<std::string> chapter_id;
  std::optional<std::uint32_t> estimated_minutes;
  std::optional<std::string> file_path;
  std::optional<std::uint32_t> start_line;
  std::optional<std::uint32_t> end_line;
  std::optional<std::string> code_snippet;
  std::optional<std::vector<std::string>> goals;
  std::optional<std::vector<std::string>> explanations;
  std::optional<std::vector<std::string>> key_concepts;
  std::optional<std::vector<LearningStepQuiz>> quiz;
  std::optional<std::string> next_preview;
  bool operator==(const ProjectMapLearningStep&) const = default;
};

struct ConceptDistributionEntry {
  std::string term;
  std::string chapter_id;
  std::string chapter_title;
  bool operator==(const ConceptDistributionEntry&) const = default;
};

struct KeyFunctionEntry {
  std::string name;
  std::string kind;
  std::string file_path;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::vector<std::string> chapter_ids;
  std::uint32_t fact_count = 0;
  std::optional<std::string> significance;
  bool operator==(const KeyFunctionEntry&) const = default;
};

struct ProjectMapDiagrams {
  std::string architecture_layers;
  std::string module_dependencies;
  std::string data_flow;
  std::optional<std::string> learning_path;
  bool operator==(const ProjectMapDiagrams&) const = default;
};

struct ProjectMap {
  std::uint32_t version = 1;
  std::string built_at;
  std::optional<std::string> map_source;
  std::optional<std::string> prompt_version;
  std::optional<std::string> language;
  ProjectMapOverview overview;
  std::vector<ProjectMapLayer> layers;
  std::vector<ProjectMapModule> modules;
  std::vector<ProjectMapLearningStep> learning_path;
  std::vector<ConceptDistributionEntry> concept_distribution;
  std::vector<KeyFunctionEntry> key_functions;
  ProjectMapDiagrams diagrams;
  bool operator==(const ProjectMap&) const = default;
};

// Keys in field order at every level; absent optional values are left out, except a step's
// `reason`, which is written as null.
Json to_json(const ProjectMapOverview& overview);
Json to_json(const ProjectMapLayer& layer);
Json to_json(const ProjectMapModule& module);
Json to_json(const LearningStepQuiz& quiz);
Json to_json(const ProjectMapLearningStep& step);
Json to_json(const ConceptDistributionEntry& entry);
Json to_json(const KeyFunctionEntry& entry);
Json to_json(const ProjectMapDiagrams& diagrams);
Json to_json(const ProjectMap& map);

// Strict record readers over a parsed value: required keys present with their type, optional keys
// absent, null or of their type, unsigned fields whole numbers within 0..4294967295 (no sign,
// fraction or exponent); unknown keys are dropped. Failures are JSON errors naming the problem.
Result<ProjectMapOverview> read_project_map_overview(const Json& value);
Result<ProjectMapLayer> read_project_map_layer(const Json& value);
Result<ProjectMapModule> read_project_map_module(const Json& value);
Result<LearningStepQuiz> read_learning_step_quiz(const Json& value);
Result<ProjectMapLearningStep> read_project_map_learning_step(const Json& value);
Result<ConceptDistributionEntry> read_concept_distribution_entry(const Json& value);
Result<KeyFunctionEntry> read_key_function_entry(const Json& value);
Result<ProjectMapDiagrams> read_project_map_diagrams(const Json& value);
Result<ProjectMap> read_project_map_value(const Json& value);

// A whole map file's text: a leading byte-order mark and surrounding white space are dropped; the
// text must be one JSON document (nothing but white space after it) in which no object gives a key
// twice, and that document must read as a map.
Result<ProjectMap> parse_project_map(std::string_view text);

}  // namespace lf
