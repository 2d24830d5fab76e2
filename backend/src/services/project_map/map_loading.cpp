#include "services/project_map/map_loading.h"

#include <cstdio>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "services/project_map/map_from_book.h"
#include "services/project_map/map_from_scan.h"
#include "services/project_map/project_map_store.h"
#include "services/scanner/project_scanner.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// Moves a map file that could not be read out of the way, under a name that says so and keeps it
// for the user, so the map rebuilt in its place never silently replaces it.
Status move_aside_unreadable(const fs::path& file) {
  std::string stamp = now_rfc3339();
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  fs::path aside = file;
  aside.replace_filename(file.stem().string() + ".unreadable-" + stamp + file.extension().string());
  std::error_code error;
  fs::rename(file, aside, error);
  if (error) return AppError::message("无法移开无法读取的项目地图文件 " + path_to_text(file) + ": " + error.message());
  std::fprintf(stderr, "Moved unreadable project map %s to %s\n", path_to_text(file).c_str(), path_to_text(aside).c_str());
  return {};
}

}  // namespace

Result<ProjectMap> load_book_project_map(const fs::path& book) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  fs::path file = book / kProjectMapFile;
  if (regular_file_exists(file)) {
    if (std::optional<ProjectMap> stored = read_project_map(file)) return std::move(*stored);
    TRY(move_aside_unreadable(file));
  }
  return build_project_map_from_book(book);
}

Result<ProjectMap> load_project_map_for_source(const std::string& source_path,
                                               const std::optional<std::string>& book_path) {
  if (book_path) {
    fs::path file = fs::path(*book_path) / kProjectMapFile;
    if (regular_file_exists(file)) {
      std::optional<ProjectMap> stored = read_project_map(file);
      if (stored && !stored->modules.empty()) return std::move(*stored);
    }
  }
  TRY_ASSIGN(fs::path file, project_map_path(source_path));
  if (regular_file_exists(file)) {
    if (std::optional<ProjectMap> stored = read_project_map(file)) return std::move(*stored);
  }
  return AppError::message(kNoProjectMapMessage);
}

Status save_project_map(const std::string& source_path, const std::optional<std::string>& book_path,
                        const ProjectMap& map) {
  // A book that is gone only loses its copy; an existing folder must be a book of the data directory.
  const bool to_book = book_path && directory_exists(*book_path);
  std::optional<FileLock> book_lock;
  if (to_book) {
    TRY_ASSIGN(FileLock lock, lock_book_for_writing(fs::path(*book_path)));
    book_lock = std::move(lock);
  }
  TRY(save_project_map_for_source(source_path, map));
  if (to_book) TRY(write_project_map(fs::path(*book_path) / kProjectMapFile, map));
  return {};
}

Result<ProjectMap> generate_project_map(const std::string& source_path, const std::vector<std::string>& excluded_paths) {
  TRY_ASSIGN(ProjectScanResult scan, scan_project(source_path, excluded_paths));
  return build_project_map_from_scan(scan);
}

}  // namespace lf
