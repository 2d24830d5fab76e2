/*
 * Decides which folder holds the app's data and moves that choice on request. The default folder
 * comes from the environment or the home folder, and an override file inside it can name another
 * absolute path. That file is the only shared state: it is read afresh on each lookup, so nothing
 * is cached between calls. Setting a directory validates the path, creates its folders, optionally
 * copies the data, and writes the override last. Setting and resetting both finish by building the
 * same summary of paths and book counts.
 */
#include "services/storage/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/fs.h"
#include "core/text.h"
#include "services/source/source_paths.h"

namespace lf {

namespace fs = std::filesystem;

std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fallback size. The strings of the
  // entry point into this buffer, so the path must be built before it goes out of scope.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry; only a null `found` tells that case
  // apart.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

namespace {

fs::path override_file(const fs::path& default_dir) { return default_dir / kDataDirOverrideFile; }

// The override file's trimmed text when it names an absolute path.
std::optional<std::string> read_override(const fs::path& default_dir) {
  Result<std::string> bytes = read_file_bytes(override_file(default_dir));
  // A missing, unreadable or non-UTF-8 file counts as no override, so the lookup falls back to the
  // default folder instead of failing.
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  std::string text(trim(*bytes));
  if (text.empty() || text.front() != '/') return std::nullopt;
  return text;
}

// Paths compared component by component: "/a/b/", "/a//b" and "/a/b" are one path.
bool same_components(const fs::path& a, const fs::path& b) {
  // "/a//b/" becomes "/", "a", "b". The empty part that a trailing slash yields is dropped. Links
  // and ".." are not resolved here; check_migration_target handles those.
  auto components = [](const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
      std::string text = part.string();
      if (!text.empty() && text != "/") parts.push_back(text);
      else if (text == "/" && parts.empty()) parts.push_back("/");
    }
    return parts;
  };
  return components(a) == components(b);
}

// The path with links followed as far as it exists; the missing tail is appended lexically.
fs::path resolve_existing_prefix(const fs::path& path) {
  std::error_code error;
  // The target usually does not exist yet, which plain canonical would report as an error.
  fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

// Moving the data into a folder inside its own `books` or `projects` folder would copy the copy
// again without end, and a folder reached under another spelling would be copied onto itself.
Status check_migration_target(const fs::path& current, const fs::path& target) {
  fs::path real_current = resolve_existing_prefix(current);
  fs::path real_target = resolve_existing_prefix(target);
  if (real_current == real_target) {
    return AppError::invalid_argument("新的数据目录与当前数据目录是同一个文件夹（经由其他路径写法或符号链接到达），无法迁移到自身。");
  }
  for (const char* folder : {"books", "projects"}) {
    // Only these two folders are copied, so a target elsewhere inside the current directory, such
    // as current/new, is accepted.
    if (parts_below(real_target, real_current / folder)) {
      return AppError::invalid_argument(std::string("新的数据目录不能位于当前数据目录的 ") + folder +
                               " 文件夹之内，否则迁移会无休止地复制自身。");
    }
  }
  return {};
}

}  // namespace

Result<fs::path> default_data_dir() {
  // XDG base directories: a relative XDG_DATA_HOME is invalid and ignored.
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/') {
    return fs::path(data_home) / "Lanternfly";
  }
  std::optional<fs::path> home = home_dir();
  if (!home) return AppError::message("Unable to resolve app data directory");
  return *home / ".local" / "share" / "Lanternfly";
}

Result<fs::path> resolve_data_dir() {
  TRY_ASSIGN(fs::path default_dir, default_data_dir());
  std::optional<std::string> custom = read_override(default_dir);
  // The default folder is returned without being created; callers that need it on disk create it
  // themselves.
  if (!custom) return default_dir;
  (void)create_dir_all(*custom);
  return fs::path(*custom);
}

std::uint64_t count_books(const fs::path& books_folder) {
  std::error_code error;
  fs::directory_iterator projects(books_folder, error);
  if (error) return 0;
  std::uint64_t count = 0;
  for (auto it = fs::begin(projects); it != fs::end(projects); it.increment(error)) {
    if (error) break;
    // A separate error code keeps one unreadable entry from ending the outer loop: its status is
    // not a directory, so it is just skipped.
    std::error_code type_error;
    if (!fs::is_directory(it->symlink_status(type_error))) continue;  // links are not followed here
    std::error_code list_error;
    fs::directory_iterator books(it->path(), list_error);
    if (list_error) continue;
    for (auto book = fs::begin(books); book != fs::end(books); book.increment(list_error)) {
      // A listing that fails midway ends this project only; the books counted so far stay in the
      // total.
      if (list_error) break;
      if (status_readable(book->path() / "meta.json")) ++count;
    }
  }
  return count;
}

Status copy_dir_recursive(const fs::path& from, const fs::path& to) {
  if (!status_readable(to)) TRY(create_dir_all(to));
  std::error_code error;
  fs::directory_iterator entries(from, error);
  if (error) return AppError::io(error);
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
    if (error) return AppError::io(error);
    // symlink_status describes the link itself, so a link to a folder is not taken for a folder
    // and never recursed into.
    fs::file_status link_status = it->symlink_status(error);
    if (error) return AppError::io(error);
    fs::path destination = to / it->path().filename();
    if (fs::is_directory(link_status)) {
      TRY(copy_dir_recursive(it->path(), destination));
    } else if (fs::is_regular_file(link_status)) {
      TRY(copy_file_atomic(it->path(), destination));
    } else {
      // A link could lead out of the data or into a loop, and a pipe or device would stall the
      // copy: only folders and regular files are data of the app.
      std::fprintf(stderr, "Skipping %s while copying: %s\n",
                   fs::is_symlink(link_status) ? "symbolic link" : "special file", path_to_text(it->path()).c_str());
    }
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it runs. Without this test a partial copy would pass as complete.
  if (error) return AppError::io(error);
  return {};
}

Result<DataDirectoryInfo> data_directory_info() {
  TRY_ASSIGN(fs::path current, resolve_data_dir());
  TRY_ASSIGN(fs::path default_dir, default_data_dir());
  DataDirectoryInfo info;
  info.is_custom = false;
  // An override counts as custom only if its folder can be reached, although resolve_data_dir
  // returns its path either way.
  if (std::optional<std::string> custom = read_override(default_dir)) info.is_custom = status_readable(*custom);
  fs::path books = current / "books", exports = current / "exports", projects = current / "projects";
  TRY(create_dir_all(books));
  TRY(create_dir_all(exports));
  (void)create_dir_all(projects);
  info.current_data_dir = path_to_text(current);
  info.default_data_dir = path_to_text(default_dir);
  info.books_dir = path_to_text(books);
  info.exports_dir = path_to_text(exports);
  info.projects_dir = path_to_text(projects);
  // With no override both counts cover the same folder. After a move, this one shows the books
  // still in the default location.
  info.existing_books_count_in_default = count_books(default_dir / "books");
  info.current_books_count = count_books(books);
  return info;
}

Result<DataDirectoryInfo> set_data_directory(std::string_view directory, bool migrate_existing) {
  std::string target_text(trim(directory));
  if (target_text.empty()) return AppError::invalid_argument("数据目录路径不能为空。");
  if (target_text.front() != '/') return AppError::invalid_argument("数据目录必须是有效的绝对路径。");
  fs::path target(target_text);

  Result<fs::path> resolved = resolve_data_dir();
  fs::path current;
  if (resolved) {
    current = *resolved;
  } else {
    TRY_ASSIGN(current, default_data_dir());
  }
  // Choosing the current folder again, even spelled "/a/b/" for "/a/b", copies nothing but still
  // rewrites the override.
  bool migrate = migrate_existing && !same_components(current, target);
  if (migrate) TRY(check_migration_target(current, target));

  TRY(create_dir_all(target));
  for (const char* folder : {"books", "exports", "projects"}) TRY(create_dir_all(target / folder));

  if (migrate) {
    // The app switches folders only once everything is copied; otherwise it stays where the books are.
    for (const char* folder : {"books", "projects"}) {
      // A source folder that does not exist has nothing to copy and is no failure. Exports are not
      // migrated; the target only gets an empty folder for them if it had none.
      if (!status_readable(current / folder)) continue;
      if (Status copied = copy_dir_recursive(current / folder, target / folder); !copied) {
        // Returning here leaves the override untouched. Files already copied remain in the target,
        // and the originals are never removed.
        return AppError::message("数据迁移失败，仍使用原数据目录：" + app_error_display(copied.error()));
      }
    }
  }
  TRY_ASSIGN(fs::path default_dir, default_data_dir());
  TRY(create_dir_all(default_dir));
  // The override goes into the default folder, not the target, because read_override looks only
  // there. From this write on, resolve_data_dir returns the target.
  TRY(write_file_atomic(override_file(default_dir), target_text));
  return data_directory_info();
}

Result<DataDirectoryInfo> reset_data_directory() {
  TRY_ASSIGN(fs::path default_dir, default_data_dir());
  // Only the override is removed: no data is copied back, and books in the custom folder stay
  // there.
  if (status_readable(override_file(default_dir))) ::unlink(override_file(default_dir).c_str());
  return data_directory_info();
}

}  // namespace lf
