/*
 * Turns a book's metadata, outline and glossary into a project map, then writes it to the book
 * and, where allowed, to the source tree's own place. Chapters become modules first, because
 * layers, learning path, key functions and diagrams are all derived from the sorted modules. The
 * learning path is the outline's own when it has entries, otherwise one worked out from the
 * chapters' dependencies. A failed read of the three book files ends the build, while a failed
 * read of the knowledge files only leaves the key functions poorer or empty.
 */
#include "services/project_map/map_from_book.h"

#include <algorithm>
#include <map>
#include <set>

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

// The first `count` code points of the text.
std::string first_code_points(std::string_view text, std::size_t count) {
  // Steps over whole code points, so the cut cannot fall inside a multi-byte character; a text
  // shorter than `count` comes back whole.
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

ProjectMapOverview book_overview(const BookMeta& meta) {
  ProjectMapOverview overview;
  // Books the pipeline writes keep their title under "title"; older books under "bookTitle".
  overview.book_title = meta.book_title.value_or(meta.title.value_or("未命名书籍"));
  overview.summary = meta.summary.value_or("");
  overview.project_name = meta.project_name.value_or("项目");
  overview.tech_stack = meta.tech_stack.value_or(std::vector<std::string>{});
  return overview;
}

ProjectMapModule chapter_module(const OutlineChapter& chapter) {
  ProjectMapModule module;
  module.id = chapter.id.value_or("");
  module.title = chapter.title.value_or("章节");
  module.summary = chapter.summary.value_or("");
  std::string_view focus = trim(module.summary);
  // The focus is the trimmed summary cut to 120 code points; a summary of only white space counts
  // as none and gets the fixed sentence.
  module.core_focus = focus.empty() ? "本章核心模块与关键源码文件" : first_code_points(focus, kCoreFocusLength);
  module.order = static_cast<std::uint32_t>(chapter.order.value_or(0) & 0xFFFFFFFFu);  // low 32 bits
  module.key_files = chapter.key_files.value_or(std::vector<std::string>{});
  module.depends_on = chapter.depends_on.value_or(std::vector<std::string>{});
  return module;
}

// Any entry that is not one of the first three names ends up as the "about" step, so callers pass
// only literals or names that is_fixed_entry has accepted.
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

// Keep this list in step with fixed_step: a name added only here would get the texts of "about",
// and one added only there would be treated as a chapter id by the stored path.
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
std::vector<ProjectMapLearningStep> stored_reading_path(const BookOutline& outline,
                                                        const std::vector<ProjectMapModule>& modules,
                                                        const std::map<std::string, std::string>& titles) {
  std::vector<ProjectMapLearningStep> steps;
  for (const std::string& entry : outline.reading_path.value_or(std::vector<std::string>{})) {
    if (is_fixed_entry(entry)) {
      steps.push_back(fixed_step(entry));
      continue;
    }
    ProjectMapLearningStep step;
    step.id = entry;
    auto title = titles.find(entry);
    // An id that no chapter has stays in the path, with the id itself as its title and no reason
    // set.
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
  // The path opens with preface and prerequisites and closes with glossary and about; the chapters
  // between them are placed in repeated passes. Take A without dependencies, B needing C, and C
  // needing A, in that order: the first pass places A, holds B back and places C, the second
  // places B, which gives A, C, B.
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
  // A pass that places nothing ends the loop; without that test, chapters that depend on each
  // other would keep it running for ever.
  while (progress && !remaining.empty()) {
    progress = false;
    std::vector<ProjectMapModule> waiting;
    for (ProjectMapModule& module : remaining) {
      bool ready = std::all_of(module.depends_on.begin(), module.depends_on.end(),
                               [&](const std::string& id) { return placed.count(id) > 0; });
      if (!ready) {
        // Moving the module out is fine because `remaining` is replaced as a whole after the pass
        // and this element is not read again.
        waiting.push_back(std::move(module));
        continue;
      }
      std::string reason = module.depends_on.empty()
                               ? std::string("基础模块，建议优先阅读。")
                               : "依赖 " + join_texts(module.depends_on, "、") + " 后再读本章，便于理解上下文。";
      steps.push_back(chapter_step(module, std::move(reason)));
      // Counts at once, so a later module in the same pass may already build on this one.
      placed.insert(module.id);
      progress = true;
    }
    remaining = std::move(waiting);
  }
  // What is left depends on itself, on a cycle, on an id no chapter has, or on another chapter
  // held back for such a reason. These are still added, in module order, so that they do not
  // vanish from the path.
  for (const ProjectMapModule& module : remaining) steps.push_back(chapter_step(module, "按大纲顺序继续阅读。"));
  steps.push_back(fixed_step("glossary"));
  steps.push_back(fixed_step("about"));
  return steps;
}

// Pairs each glossary term with the title of the chapter that first uses it. Entries without a
// term text are skipped; a term whose chapter is missing or unknown is kept under the fixed
// "未关联章节" title.
std::vector<ConceptDistributionEntry> concept_distribution(const BookGlossary& glossary,
                                                           const std::map<std::string, std::string>& titles) {
  std::vector<ConceptDistributionEntry> entries;
  if (!glossary.terms) return entries;
  for (const GlossaryTerm& term : *glossary.terms) {
    if (!term.term) continue;
    ConceptDistributionEntry entry;
    entry.term = *term.term;
    entry.chapter_id = term.first_chapter_id.value_or("");
    auto title = titles.find(entry.chapter_id);
    entry.chapter_title = title == titles.end() ? "未关联章节" : title->second;
    entries.push_back(std::move(entry));
  }
  // Compares bytes, which for UTF-8 is code point order and not a dictionary order for Chinese;
  // equal terms keep their glossary order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ConceptDistributionEntry& a, const ConceptDistributionEntry& b) { return a.term < b.term; });
  return entries;
}

// Drops the error on purpose: a knowledge file that fails to load becomes an absent value, and the
// caller goes on with what is left.
template <typename Entry>
std::optional<std::vector<Entry>> optional_knowledge(Result<std::vector<Entry>> loaded) {
  if (!loaded) return std::nullopt;
  return std::move(loaded).value();
}

// Lists symbols that lie in the modules' key files. The book links are preferred since they carry
// chapters and facts; the plain symbol index serves only when the links fail to load. Links that
// load but are empty therefore give an empty list, not the fallback.
std::vector<KeyFunctionEntry> book_key_functions(const fs::path& book, const std::vector<ProjectMapModule>& modules) {
  std::set<std::string> key_files;
  for (const ProjectMapModule& module : modules) {
    // Turns "src\main.c" into "src/main.c" for the lookups below; paths from the knowledge files
    // are compared as stored.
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
            // The key is file and name, so links that share both also share one total.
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
      // Without a counted overlap, also when the fact map did not load, the link's own list of
      // fact ids gives the number.
      entry.fact_count = counted != fact_counts.end() ? counted->second : static_cast<std::uint32_t>(link.fact_ids.size());
      functions.push_back(std::move(entry));
    }
  } else if (symbols) {
    // The index entries supply no chapters or fact counts here, so the order below comes down to
    // file and line.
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
  // Most facts first, then file and line as tie-breakers. Sorting has to come before the cut to
  // 30, or well-supported symbols late in the list would be lost.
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
  // A stored map with no recorded source is unequal to this value as well and gets replaced.
  if (stored && stored->map_source == std::optional<std::string>(kMapSourceAi)) return;
  (void)write_project_map(*path, map);  // the book's copy is written; the tree's copy is best effort
}

}  // namespace

Result<ProjectMap> build_project_map_from_book(const fs::path& book) {
  // Taken before the first read and kept as a local until return, so the three reads and the write
  // of the book's map fall under one lock.
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  TRY_ASSIGN(BookMeta meta, read_book_meta_file(book));
  TRY_ASSIGN(BookOutline outline, read_book_outline_file(book));
  TRY_ASSIGN(BookGlossary glossary, read_book_glossary_file(book));

  ProjectMap map;
  map.version = 1;
  map.built_at = now_rfc3339();
  map.map_source = kMapSourceBook;
  map.overview = book_overview(meta);

  std::map<std::string, std::string> titles;  // chapter id to title; a repeated id takes the later chapter
  if (outline.chapters) {
    for (const OutlineChapter& chapter : *outline.chapters) {
      map.modules.push_back(chapter_module(chapter));
      // Takes the title from the finished module, so a chapter without one is listed under the
      // same placeholder everywhere. Chapters without an id cannot be looked up and are left out.
      if (chapter.id) titles[*chapter.id] = map.modules.back().title;
    }
  }
  // Must come before the layers and paths, which receive the modules in this order; chapters with
  // equal order numbers keep their outline order.
  std::stable_sort(map.modules.begin(), map.modules.end(),
                   [](const ProjectMapModule& a, const ProjectMapModule& b) { return a.order < b.order; });
  map.layers = aggregate_modules_by_dir(map.modules);

  map.learning_path = stored_reading_path(outline, map.modules, titles);
  if (map.learning_path.empty()) map.learning_path = generated_reading_path(map.modules);
  map.concept_distribution = concept_distribution(glossary, titles);
  map.key_functions = book_key_functions(book, map.modules);
  // Comes last because it draws on the layers, modules and learning path set above.
  map.diagrams = heuristic_diagrams(map.layers, map.modules, map.learning_path);

  // A failure to write the book's copy ends the build with that error, before the tree's copy is
  // tried.
  TRY(write_project_map(book / kProjectMapFile, map));
  if (meta.source_path) store_for_source_unless_model_written(*meta.source_path, map);
  return map;
}

}  // namespace lf
