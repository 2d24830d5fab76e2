#include "services/project_map/map_from_book.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/knowledge/knowledge_files.h"
#include "services/project_map/map_layers.h"
#include "services/project_map/project_map_store.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCoreFocusLength = 120;
constexpr std::size_t kKeyFunctions = 30;

// Probing of the book's free-form records: a missing key or one of another type is the default.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::vector<std::string> text_items(const Json& object, const char* key) {
  std::vector<std::string> items;
  const Json* value = member(object, key);
  if (!value || !value->is_array()) return items;
  for (const Json& item : *value) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

std::uint32_t order_member(const Json& object) {
  const Json* value = member(object, "order");
  if (!value) return 0;
  if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>() & 0xFFFFFFFFu);
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()) & 0xFFFFFFFFu);
  }
  return 0;
}

// The first `count` code points of the text.
std::string first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

ProjectMapOverview book_overview(const Json& meta) {
  ProjectMapOverview overview;
  // Books the pipeline writes keep their title under "title"; older books under "bookTitle".
  overview.book_title = text_member(meta, "bookTitle").value_or(text_member(meta, "title").value_or("未命名书籍"));
  overview.summary = text_member(meta, "summary").value_or("");
  overview.project_name = text_member(meta, "projectName").value_or("项目");
  overview.tech_stack = text_items(meta, "techStack");
  return overview;
}

ProjectMapModule chapter_module(const Json& chapter) {
  ProjectMapModule module;
  module.id = text_member(chapter, "id").value_or("");
  module.title = text_member(chapter, "title").value_or("章节");
  module.summary = text_member(chapter, "summary").value_or("");
  std::string_view focus = trim(module.summary);
  module.core_focus = focus.empty() ? "本章核心模块与关键源码文件" : first_code_points(focus, kCoreFocusLength);
  module.order = order_member(chapter);
  module.key_files = text_items(chapter, "keyFiles");
  module.depends_on = text_items(chapter, "dependsOn");
  return module;
}

ProjectMapLearningStep fixed_step(std::string_view entry) {
  ProjectMapLearningStep step;
  step.id = std::string(entry);
  step.kind = std::string(entry);
  if (entry == "preface") {
    step.title = "前言";
    step.reason = "了解本书目标与生成声明。";
  } else if (entry == "prerequisites") {
    step.title = "阅读前必读";
    step.reason = "补齐阅读本书所需的前置背景。";
  } else if (entry == "glossary") {
    step.title = "术语表";
    step.reason = "回顾全书关键概念定义。";
  } else {
    step.title = "关于原项目";
    step.reason = "回到原项目背景与仓库信息。";
  }
  return step;
}

bool is_fixed_entry(std::string_view entry) {
  return entry == "preface" || entry == "prerequisites" || entry == "glossary" || entry == "about";
}

ProjectMapLearningStep chapter_step(const ProjectMapModule& module, std::string reason) {
  ProjectMapLearningStep step;
  step.id = module.id;
  step.title = module.title;
  step.kind = "chapter";
  step.reason = std::move(reason);
  return step;
}

// The stored reading path, when the outline has one with at least one text.
std::vector<ProjectMapLearningStep> stored_reading_path(const Json& outline,
                                                        const std::vector<ProjectMapModule>& modules,
                                                        const std::map<std::string, std::string>& titles) {
  std::vector<ProjectMapLearningStep> steps;
  for (const std::string& entry : text_items(outline, "readingPath")) {
    if (is_fixed_entry(entry)) {
      steps.push_back(fixed_step(entry));
      continue;
    }
    ProjectMapLearningStep step;
    step.id = entry;
    auto title = titles.find(entry);
    step.title = title == titles.end() ? entry : title->second;
    step.kind = "chapter";
    auto module = std::find_if(modules.begin(), modules.end(), [&](const ProjectMapModule& m) { return m.id == entry; });
    if (module != modules.end()) {
      step.reason = module->depends_on.empty() ? std::string("基础模块，建议优先阅读。")
                                               : "建议在 " + join_texts(module->depends_on, "、") + " 之后阅读。";
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// A path that places each chapter after the chapters it depends on. Chapters that are ready in the
// same pass come in module order (the outline's order), so the same book always gives the same path.
std::vector<ProjectMapLearningStep> generated_reading_path(const std::vector<ProjectMapModule>& modules) {
  std::vector<ProjectMapLearningStep> steps{fixed_step("preface"), fixed_step("prerequisites")};
  // One entry per id in first-seen order; a repeated id takes the later module.
  std::vector<ProjectMapModule> remaining;
  for (const ProjectMapModule& module : modules) {
    auto same = std::find_if(remaining.begin(), remaining.end(), [&](const ProjectMapModule& m) { return m.id == module.id; });
    if (same != remaining.end()) {
      *same = module;
    } else {
      remaining.push_back(module);
    }
  }
  std::set<std::string> placed;
  bool progress = true;
  while (progress && !remaining.empty()) {
    progress = false;
    std::vector<ProjectMapModule> waiting;
    for (ProjectMapModule& module : remaining) {
      bool ready = std::all_of(module.depends_on.begin(), module.depends_on.end(),
                               [&](const std::string& id) { return placed.count(id) > 0; });
      if (!ready) {
        waiting.push_back(std::move(module));
        continue;
      }
      std::string reason = module.depends_on.empty()
                               ? std::string("基础模块，建议优先阅读。")
                               : "依赖 " + join_texts(module.depends_on, "、") + " 后再读本章，便于理解上下文。";
      steps.push_back(chapter_step(module, std::move(reason)));
      placed.insert(module.id);
      progress = true;
    }
    remaining = std::move(waiting);
  }
  for (const ProjectMapModule& module : remaining) steps.push_back(chapter_step(module, "按大纲顺序继续阅读。"));
  steps.push_back(fixed_step("glossary"));
  steps.push_back(fixed_step("about"));
  return steps;
}

std::vector<ConceptDistributionEntry> concept_distribution(const Json& glossary,
                                                           const std::map<std::string, std::string>& titles) {
  std::vector<ConceptDistributionEntry> entries;
  const Json* terms = member(glossary, "terms");
  if (!terms || !terms->is_array()) return entries;
  for (const Json& term : *terms) {
    std::optional<std::string> name = text_member(term, "term");
    if (!name) continue;
    ConceptDistributionEntry entry;
    entry.term = *name;
    entry.chapter_id = text_member(term, "firstChapterId").value_or("");
    auto title = titles.find(entry.chapter_id);
    entry.chapter_title = title == titles.end() ? "未关联章节" : title->second;
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ConceptDistributionEntry& a, const ConceptDistributionEntry& b) { return a.term < b.term; });
  return entries;
}

template <typename Entry>
std::optional<std::vector<Entry>> optional_knowledge(Result<std::vector<Entry>> loaded) {
  if (!loaded) return std::nullopt;
  return std::move(loaded).value();
}

std::vector<KeyFunctionEntry> book_key_functions(const fs::path& book, const std::vector<ProjectMapModule>& modules) {
  std::set<std::string> key_files;
  for (const ProjectMapModule& module : modules) {
    for (const std::string& file : module.key_files) key_files.insert(replace_all(file, "\\", "/"));
  }
  fs::path knowledge = book / kKnowledgeFolder;
  auto links = optional_knowledge(load_book_links(book));
  auto facts = optional_knowledge(load_fact_map(knowledge / kFactMapFile));
  auto symbols = optional_knowledge(load_symbol_index(knowledge / kSymbolIndexFile));

  std::vector<KeyFunctionEntry> functions;
  if (links) {
    std::map<std::pair<std::string, std::string>, std::uint32_t> fact_counts;
    if (facts) {
      for (const FactMapEntry& fact : *facts) {
        if (!key_files.count(fact.file_path)) continue;
        for (const BookLinkEntry& link : *links) {
          if (link.file_path == fact.file_path && link.start_line <= fact.end_line && fact.start_line <= link.end_line) {
            ++fact_counts[{fact.file_path, link.name}];
          }
        }
      }
    }
    for (const BookLinkEntry& link : *links) {
      if (!key_files.count(link.file_path)) continue;
      KeyFunctionEntry entry;
      entry.name = link.name;
      entry.kind = link.kind;
      entry.file_path = link.file_path;
      entry.start_line = link.start_line;
      entry.end_line = link.end_line;
      entry.chapter_ids = link.chapter_ids;
      auto counted = fact_counts.find({link.file_path, link.name});
      entry.fact_count = counted != fact_counts.end() ? counted->second : static_cast<std::uint32_t>(link.fact_ids.size());
      functions.push_back(std::move(entry));
    }
  } else if (symbols) {
    for (const SymbolIndexEntry& symbol : *symbols) {
      if (!key_files.count(symbol.file_path)) continue;
      KeyFunctionEntry entry;
      entry.name = symbol.name;
      entry.kind = symbol.kind;
      entry.file_path = symbol.file_path;
      entry.start_line = symbol.start_line;
      entry.end_line = symbol.end_line;
      functions.push_back(std::move(entry));
    }
  }
  std::stable_sort(functions.begin(), functions.end(), [](const KeyFunctionEntry& a, const KeyFunctionEntry& b) {
    if (a.fact_count != b.fact_count) return a.fact_count > b.fact_count;
    if (a.file_path != b.file_path) return a.file_path < b.file_path;
    return a.start_line < b.start_line;
  });
  if (functions.size() > kKeyFunctions) functions.resize(kKeyFunctions);
  return functions;
}

// A map the model wrote for the tree is kept: only a missing, unreadable or heuristic map is replaced.
void store_for_source_unless_model_written(const std::string& source_path, const ProjectMap& map) {
  Result<fs::path> path = project_map_path(source_path);
  if (!path) return;
  std::optional<ProjectMap> stored = read_project_map(*path);
  if (stored && stored->map_source == std::optional<std::string>(kMapSourceAi)) return;
  (void)write_project_map(*path, map);  // the book's copy is written; the tree's copy is best effort
}

}  // namespace

Result<ProjectMap> build_project_map_from_book(const fs::path& book) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  TRY_ASSIGN(Json meta, read_json_file(book / kMetaFile));
  TRY_ASSIGN(Json outline, read_json_file(book / kOutlineFile));
  TRY_ASSIGN(Json glossary, read_json_file(book / kGlossaryFile));

  ProjectMap map;
  map.version = 1;
  map.built_at = now_rfc3339();
  map.map_source = kMapSourceBook;
  map.overview = book_overview(meta);

  std::map<std::string, std::string> titles;  // chapter id to title; a repeated id takes the later chapter
  if (const Json* chapters = member(outline, "chapters"); chapters && chapters->is_array()) {
    for (const Json& chapter : *chapters) {
      map.modules.push_back(chapter_module(chapter));
      if (std::optional<std::string> id = text_member(chapter, "id")) titles[*id] = map.modules.back().title;
    }
  }
  std::stable_sort(map.modules.begin(), map.modules.end(),
                   [](const ProjectMapModule& a, const ProjectMapModule& b) { return a.order < b.order; });
  map.layers = aggregate_modules_by_dir(map.modules);

  map.learning_path = stored_reading_path(outline, map.modules, titles);
  if (map.learning_path.empty()) map.learning_path = generated_reading_path(map.modules);
  map.concept_distribution = concept_distribution(glossary, titles);
  map.key_functions = book_key_functions(book, map.modules);
  map.diagrams = heuristic_diagrams(map.layers, map.modules, map.learning_path);

  TRY(write_project_map(book / kProjectMapFile, map));
  if (std::optional<std::string> source = text_member(meta, "sourcePath")) {
    store_for_source_unless_model_written(*source, map);
  }
  return map;
}

}  // namespace lf
