// In-process figures of the knowledge index at book scale (run by bench/knowledge_scale/run.sh):
//   search: a warm search over books of 1,000 / 10,000 / 100,000 facts (first, cold query shown too);
//   save:   saving the last chapter of a 25-chapter book vs of a 300-chapter book, the record
//           writes and the index follow-up together, the two books in alternation.
// Usage: lanternfly-knowledge-bench WORK-FOLDER [runs] [search|save]  (both parts when not named)

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "services/books/book_records.h"
#include "services/books/chapter_save.h"
#include "services/knowledge/knowledge_index.h"
#include "services/knowledge/unified_search.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Moves a file's time well into the past, as for a book written a while ago.
void age(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return;
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec -= 600;
  times[1].tv_sec -= 600;
  ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void age_tree(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) age(entry.path());
  }
}

// A written book's knowledge: `facts` citations over 25 chapters, one symbol link per ten facts,
// 200 glossary terms, 40 learning steps.
fs::path knowledge_book(const fs::path& work, int facts) {
  fs::path book = work / ("search-" + std::to_string(facts));
  const char* words[] = {"dispatch", "handler", "render", "parse", "index", "store", "query", "cache"};
  lf::Json fact_list = lf::Json::array(), links = lf::Json::array(), chapters = lf::Json::array();
  lf::Json terms = lf::Json::array(), steps = lf::Json::array();
  for (int c = 1; c <= 25; ++c) {
    chapters.push_back({{"id", "c" + std::to_string(c)}, {"order", c}, {"title", "Chapter " + std::to_string(c)},
                        {"summary", std::string("How the ") + words[c % 8] + " works"}, {"keyFiles", {"src/mod" + std::to_string(c) + ".rs"}}});
  }
  for (int i = 0; i < facts; ++i) {
    int c = i % 25 + 1;
    std::string file = "src/" + std::string(words[i % 8]) + "/file_" + std::to_string(i % 997) + ".rs";
    fact_list.push_back({{"id", "c" + std::to_string(c) + "-fact-" + std::to_string(i / 25 + 1)},
                         {"chapterId", "c" + std::to_string(c)}, {"chapterTitle", "Chapter " + std::to_string(c)},
                         {"filePath", file}, {"startLine", i % 400 + 1}, {"endLine", i % 400 + 9},
                         {"paragraphId", "c" + std::to_string(c) + "#block-" + std::to_string(i % 40 + 1)},
                         {"contextSnippet", std::string("The ") + words[(i / 8) % 8] + " step hands its result to handler_" +
                                                std::to_string(i % 500) + " before the next stage runs; see the notes."}});
    if (i % 10 == 0) {
      links.push_back({{"filePath", file}, {"name", std::string(words[i % 8]) + "_" + std::to_string(i)}, {"kind", "function"},
                       {"startLine", i % 400 + 1}, {"endLine", i % 400 + 5}, {"chapterIds", {"c" + std::to_string(c)}},
                       {"factIds", {"c" + std::to_string(c) + "-fact-1"}}});
    }
  }
  for (int t = 0; t < 200; ++t) {
    terms.push_back({{"term", std::string(words[t % 8]) + " term " + std::to_string(t)}, {"definition", "What it means"},
                     {"aliases", {"alias " + std::to_string(t)}}});
  }
  for (int s = 0; s < 40; ++s) {
    steps.push_back({{"id", "s" + std::to_string(s)}, {"title", "Step " + std::to_string(s)}, {"reason", "Read it first"}});
  }
  write_file(book / "knowledge/fact-map.json", lf::Json({{"facts", fact_list}}).dump(2));
  write_file(book / "knowledge/book-links.json", lf::Json({{"links", links}}).dump(2));
  write_file(book / "outline.json", lf::Json({{"chapters", chapters}}).dump(2));
  write_file(book / "glossary.json", lf::Json({{"terms", terms}}).dump(2));
  write_file(book / "project-map.json", lf::Json({{"learningPath", steps}}).dump(2));
  age_tree(book);
  return book;
}

const char* kQueries[] = {"dispatch", "handler_12", "Chapter 2", "Step 3", "zzz-no-hit"};

void search_figures(const fs::path& work, int runs) {
  std::printf("%-44s %10s %10s %10s\n", "search, median over 5 queries", "1,000", "10,000", "100,000");
  std::vector<double> cold, warm;
  for (int facts : {1000, 10000, 100000}) {
    fs::path book = knowledge_book(work, facts);
    Clock::time_point start = Clock::now();
    (void)lf::search_unified_knowledge(book, "dispatch", std::nullopt);
    cold.push_back(ms_since(start));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      for (const char* query : kQueries) {
        start = Clock::now();
        (void)lf::search_unified_knowledge(book, query, std::nullopt);
        times.push_back(ms_since(start));
      }
    }
    warm.push_back(median(times));
  }
  std::printf("%-44s %7.1f ms %7.1f ms %7.1f ms\n", "  first query (index made from the files)", cold[0], cold[1], cold[2]);
  std::printf("%-44s %7.2f ms %7.2f ms %7.2f ms   (100k/1k: %.1fx)\n", "  warm query", warm[0], warm[1], warm[2],
              warm[2] / std::max(warm[0], 0.001));
}

// A book of `chapters` chapters over a small tree, every chapter but the last saved a while ago.
fs::path chapter_book(const fs::path& tree, int chapters) {
  lf::Json outline_chapters = lf::Json::array();
  for (int c = 1; c <= chapters; ++c) {
    outline_chapters.push_back({{"id", "c" + std::to_string(c)}, {"order", c}, {"title", "Chapter " + std::to_string(c)},
                                {"keyFiles", {"src/file" + std::to_string(c % 200) + ".rs"}}});
  }
  lf::Json meta = {{"id", "save-" + std::to_string(chapters)}, {"title", "B"}, {"sourcePath", tree.string()}};
  auto saved = lf::save_book_outline(tree.string(), meta, {{"chapters", outline_chapters}}, lf::Json::object());
  if (!saved) {
    std::fprintf(stderr, "outline: %s\n", lf::app_error_display(saved.error()).c_str());
    std::exit(1);
  }
  return saved->book_path;
}

std::string chapter_text(int c) {
  std::string text = "# Chapter " + std::to_string(c) + "\n\n";
  for (int i = 0; i < 20; ++i) {
    int f = (c * 20 + i) % 200;
    text += "Paragraph " + std::to_string(i) + " explains what the code does here, with a claim [FACT:src/file" +
            std::to_string(f) + ".rs:3-6] and more words after it.\n\n";
  }
  return text;
}

void save_figures(const fs::path& work, int runs) {
  fs::path tree = work / "tree";
  for (int f = 0; f < 200; ++f) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += "pub fn item_" + std::to_string(i) + "(x: u32) -> u32 {\n    x + 1\n}\n\n";
    write_file(tree / "src" / ("file" + std::to_string(f) + ".rs"), body);
  }
  age_tree(tree);
  // Both books are written first, then saved in alternation, so that both runs of a pair meet the
  // same process and the same machine. Each run saves the last chapter with other citations than
  // the run before, as a new chapter does: its facts and links change and are written.
  const int sizes[] = {25, 300};
  fs::path books[2];
  for (int b = 0; b < 2; ++b) {
    books[b] = chapter_book(tree, sizes[b]);
    for (int c = 1; c < sizes[b]; ++c) {
      if (!lf::save_chapter(books[b], {"c" + std::to_string(c), static_cast<std::uint32_t>(c), "Chapter " + std::to_string(c), chapter_text(c)})) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
      }
    }
    // Written over a while, as by a model: the earlier chapters' stamps have settled.
    age_tree(books[b] / "chapters");
    lf::rebuild_index_quietly(books[b], std::nullopt);
  }
  std::vector<double> times[2], records[2], index[2], ratios;
  for (int run = 0; run < runs; ++run) {
    for (int b = 0; b < 2; ++b) {
      const int last = sizes[b];
      Clock::time_point start = Clock::now();
      lf::SavedBookView seen;
      (void)lf::save_chapter_records(books[b], {"c" + std::to_string(last), static_cast<std::uint32_t>(last),
                                                "Chapter " + std::to_string(last), chapter_text(last + run % 2)},
                                     &seen);
      records[b].push_back(ms_since(start));
      Clock::time_point follow_up = Clock::now();
      lf::update_index_after_save(books[b], std::move(seen));
      index[b].push_back(ms_since(follow_up));
      times[b].push_back(ms_since(start));
    }
    ratios.push_back(times[1].back() / times[0].back());
  }
  std::printf("%-44s %10s %10s\n", "save of the last chapter, with its index", "25 of 25", "300 of 300");
  std::printf("%-44s %7.1f ms %7.1f ms   (ratio of medians %.2fx, median of pair ratios %.2fx)\n", "  median, whole save",
              median(times[0]), median(times[1]), median(times[1]) / median(times[0]), median(ratios));
  std::printf("%-44s %7.1f ms %7.1f ms\n", "  the chapter and the book's records", median(records[0]), median(records[1]));
  std::printf("%-44s %7.1f ms %7.1f ms\n", "  the index follow-up", median(index[0]), median(index[1]));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lanternfly-knowledge-bench WORK-FOLDER [runs] [search|save]\n");
    return 2;
  }
  fs::path work = argv[1];
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string part = argc > 3 ? argv[3] : "";
  if (part != "save") search_figures(work, runs);
  if (part != "search") save_figures(work, runs);
  return 0;
}
