#include "services/desktop/file_manager.h"

#include "core/fs.h"
#include "core/text.h"

namespace lf {

namespace {

// "report.md" has an extension; "Makefile", ".config" and "notes." as well as "a.b" do the
// obvious thing: a dot that is not the first character marks an extension.
bool has_extension(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  return dot != std::string::npos && dot > 0;
}

}  // namespace

Status open_in_file_manager(FileManager& file_manager, std::string_view path) {
  std::string_view trimmed = trim(path);
  if (trimmed.empty()) return AppError::invalid_argument("路径不能为空");
  std::filesystem::path target(trimmed);
  // A relative path would be taken from wherever the app happened to start, and folders created there.
  if (!target.is_absolute()) return AppError::invalid_argument("路径必须是绝对路径: " + std::string(trimmed));
  if (!status_readable(target)) {
    if (has_extension(target)) {
      if (target.has_parent_path() && target.parent_path() != target) (void)create_dir_all(target.parent_path());
    } else {
      (void)create_dir_all(target);
    }
  }
  Status started = regular_file_exists(target) ? file_manager.reveal_file(target) : file_manager.open_folder(target);
  if (!started) return AppError::message("打开访达失败: " + started.error().detail);
  return {};
}

}  // namespace lf
