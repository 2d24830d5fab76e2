#include "services/project_map/project_map.h"

#include "core/json_read.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "services/knowledge/knowledge_files.h"

namespace lf {

namespace {

template <typename Record>
Json array_of(const std::vector<Record>& records) {
  Json array = Json::array();
  for (const Record& record : records) array.push_back(to_json(record));
  return array;
}

template <typename Value>
void put_optional(Json& json, const char* key, const std::optional<Value>& value) {
  if (value) json[key] = *value;
}

}  // namespace

Json to_json(const ProjectMapOverview& overview) {
  Json json = Json::object();
  json["projectName"] = overview.project_name;
  json["bookTitle"] = overview.book_title;
  json["summary"] = overview.summary;
  put_optional(json, "oneLiner", overview.one_liner);
  put_optional(json, "problemSolved", overview.problem_solved);
  json["techStack"] = overview.tech_stack;
  return json;
}

Json to_json(const ProjectMapLayer& layer) {
  Json json = Json::object();
  json["id"] = layer.id;
  json["name"] = layer.name;
  json["description"] = layer.description;
  json["moduleIds"] = layer.module_ids;
  return json;
}

Json to_json(const ProjectMapModule& module) {
  Json json = Json::object();
  json["id"] = module.id;
  json["title"] = module.title;
  json["summary"] = module.summary;
  json["coreFocus"] = module.core_focus;
  put_optional(json, "whyExists", module.why_exists);
  put_optional(json, "keyTakeaway", module.key_takeaway);
  json["keyFiles"] = module.key_files;
  json["dependsOn"] = module.depends_on;
  json["order"] = module.order;
  return json;
}

Json to_json(const LearningStepQuiz& quiz) {
  Json json = Json::object();
  json["question"] = quiz.question;
  json["answer"] = quiz.answer;
  put_optional(json, "options", quiz.options);
  return json;
}

Json to_json(const ProjectMapLearningStep& step) {
  Json json = Json::object();
  json["id"] = step.id;
  json["title"] = step.title;
  json["kind"] = step.kind;
  json["reason"] = step.reason ? Json(*step.reason) : Json(nullptr);
  put_optional(json, "whyFirst", step.why_first);
  put_optional(json, "afterReading", step.after_reading);
  put_optional(json, "skipIf", step.skip_if);
  put_optional(json, "chapterId", step.chapter_id);
  put_optional(json, "estimatedMinutes", step.estimated_minutes);
  put_optional(json, "filePath", step.file_path);
  put_optional(json, "startLine", step.start_line);
  put_optional(json, "endLine", step.end_line);
  put_optional(json, "codeSnippet", step.code_snippet);
  put_optional(json, "goals", step.goals);
  put_optional(json, "explanations", step.explanations);
  put_optional(json, "keyConcepts", step.key_concepts);
  if (step.quiz) json["quiz"] = array_of(*step.quiz);
  put_optional(json, "nextPreview", step.next_preview);
  return json;
}

Json to_json(const ConceptDistributionEntry& entry) {
  Json json = Json::object();
  json["term"] = entry.term;
  json["chapterId"] = entry.chapter_id;
  json["chapterTitle"] = entry.chapter_title;
  return json;
}

Json to_json(const KeyFunctionEntry& entry) {
  Json json = Json::object();
  json["name"] = entry.name;
  json["kind"] = entry.kind;
  json["filePath"] = entry.file_path;
  json["startLine"] = entry.start_line;
  json["endLine"] = entry.end_line;
  json["chapterIds"] = entry.chapter_ids;
  json["factCount"] = entry.fact_count;
  put_optional(json, "significance", entry.significance);
  return json;
}

Json to_json(const ProjectMapDiagrams& diagrams) {
  Json json = Json::object();
  json["architectureLayers"] = diagrams.architecture_layers;
  json["moduleDependencies"] = diagrams.module_dependencies;
  json["dataFlow"] = diagrams.data_flow;
  put_optional(json, "learningPath", diagrams.learning_path);
  return json;
}

Json to_json(const ProjectMap& map) {
  Json json = Json::object();
  json["version"] = map.version;
  json["builtAt"] = map.built_at;
  put_optional(json, "mapSource", map.map_source);
  put_optional(json, "promptVersion", map.prompt_version);
  put_optional(json, "language", map.language);
  json["overview"] = to_json(map.overview);
  json["layers"] = array_of(map.layers);
  json["modules"] = array_of(map.modules);
  json["learningPath"] = array_of(map.learning_path);
  json["conceptDistribution"] = array_of(map.concept_distribution);
  json["keyFunctions"] = array_of(map.key_functions);
  json["diagrams"] = to_json(map.diagrams);
  return json;
}

Result<ProjectMapOverview> read_project_map_overview(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectMapOverview"));
  ProjectMapOverview overview;
  TRY(fields.text("projectName", overview.project_name));
  TRY(fields.text("bookTitle", overview.book_title));
  TRY(fields.text("summary", overview.summary));
  TRY(fields.optional_text("oneLiner", overview.one_liner));
  TRY(fields.optional_text("problemSolved", overview.problem_solved));
  TRY(fields.text_list("techStack", overview.tech_stack));
  return overview;
}

Result<ProjectMapLayer> read_project_map_layer(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectMapLayer"));
  ProjectMapLayer layer;
  TRY(fields.text("id", layer.id));
  TRY(fields.text("name", layer.name));
  TRY(fields.text("description", layer.description));
  TRY(fields.text_list("moduleIds", layer.module_ids));
  return layer;
}

Result<ProjectMapModule> read_project_map_module(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectMapModule"));
  ProjectMapModule module;
  TRY(fields.text("id", module.id));
  TRY(fields.text("title", module.title));
  TRY(fields.text("summary", module.summary));
  TRY(fields.text("coreFocus", module.core_focus));
  TRY(fields.optional_text("whyExists", module.why_exists));
  TRY(fields.optional_text("keyTakeaway", module.key_takeaway));
  TRY(fields.text_list("keyFiles", module.key_files));
  TRY(fields.text_list("dependsOn", module.depends_on));
  TRY(fields.u32("order", module.order));
  return module;
}

Result<LearningStepQuiz> read_learning_step_quiz(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "LearningStepQuiz"));
  LearningStepQuiz quiz;
  TRY(fields.text("question", quiz.question));
  TRY(fields.text("answer", quiz.answer));
  TRY(fields.optional_text_list("options", quiz.options));
  return quiz;
}

Result<ProjectMapLearningStep> read_project_map_learning_step(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectMapLearningStep"));
  ProjectMapLearningStep step;
  TRY(fields.text("id", step.id));
  TRY(fields.text("title", step.title));
  TRY(fields.text("kind", step.kind));
  TRY(fields.optional_text("reason", step.reason));
  TRY(fields.optional_text("whyFirst", step.why_first));
  TRY(fields.optional_text("afterReading", step.after_reading));
  TRY(fields.optional_text("skipIf", step.skip_if));
  TRY(fields.optional_text("chapterId", step.chapter_id));
  TRY(fields.optional_u32("estimatedMinutes", step.estimated_minutes));
  TRY(fields.optional_text("filePath", step.file_path));
  TRY(fields.optional_u32("startLine", step.start_line));
  TRY(fields.optional_u32("endLine", step.end_line));
  TRY(fields.optional_text("codeSnippet", step.code_snippet));
  TRY(fields.optional_text_list("goals", step.goals));
  TRY(fields.optional_text_list("explanations", step.explanations));
  TRY(fields.optional_text_list("keyConcepts", step.key_concepts));
  TRY(fields.optional_list("quiz", step.quiz, &read_learning_step_quiz));
  TRY(fields.optional_text("nextPreview", step.next_preview));
  return step;
}

Result<ConceptDistributionEntry> read_concept_distribution_entry(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ConceptDistributionEntry"));
  ConceptDistributionEntry entry;
  TRY(fields.text("term", entry.term));
  TRY(fields.text("chapterId", entry.chapter_id));
  TRY(fields.text("chapterTitle", entry.chapter_title));
  return entry;
}

Result<KeyFunctionEntry> read_key_function_entry(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "KeyFunctionEntry"));
  KeyFunctionEntry entry;
  TRY(fields.text("name", entry.name));
  TRY(fields.text("kind", entry.kind));
  TRY(fields.text("filePath", entry.file_path));
  TRY(fields.u32("startLine", entry.start_line));
  TRY(fields.u32("endLine", entry.end_line));
  TRY(fields.text_list("chapterIds", entry.chapter_ids));
  TRY(fields.u32("factCount", entry.fact_count));
  TRY(fields.optional_text("significance", entry.significance));
  return entry;
}

Result<ProjectMapDiagrams> read_project_map_diagrams(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectMapDiagrams"));
  ProjectMapDiagrams diagrams;
  TRY(fields.text("architectureLayers", diagrams.architecture_layers));
  TRY(fields.text("moduleDependencies", diagrams.module_dependencies));
  TRY(fields.text("dataFlow", diagrams.data_flow));
  TRY(fields.optional_text("learningPath", diagrams.learning_path));
  return diagrams;
}

Result<ProjectMap> read_project_map_value(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectMap"));
  ProjectMap map;
  TRY(fields.u32("version", map.version));
  TRY(fields.text("builtAt", map.built_at));
  TRY(fields.optional_text("mapSource", map.map_source));
  TRY(fields.optional_text("promptVersion", map.prompt_version));
  TRY(fields.optional_text("language", map.language));
  TRY(fields.record("overview", map.overview, &read_project_map_overview));
  TRY(fields.list("layers", map.layers, &read_project_map_layer));
  TRY(fields.list("modules", map.modules, &read_project_map_module));
  TRY(fields.list("learningPath", map.learning_path, &read_project_map_learning_step));
  TRY(fields.list("conceptDistribution", map.concept_distribution, &read_concept_distribution_entry));
  TRY(fields.list("keyFunctions", map.key_functions, &read_key_function_entry));
  TRY(fields.record("diagrams", map.diagrams, &read_project_map_diagrams));
  return map;
}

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
