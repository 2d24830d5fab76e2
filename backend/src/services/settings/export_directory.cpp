/*
 * Reads, stores and clears the user's export folder, and supplies the default one under the data
 * directory. Storing checks the trimmed text and creates the folder before it changes the store
 * and saves. Reading repeats the absolute-path test, so an unusable value in the settings counts
 * as no choice.
 */
#include "services/settings/export_directory.h"

#include "core/fs.h"
#include "core/text.h"
#include "services/storage/data_dir.h"

namespace lf {

std::optional<std::string> configured_export_directory(SharedSettingsStore& settings) {
  Result<SettingsStore*> store = settings.open();
  if (!store) return std::nullopt;
  std::optional<Json> value = (*store)->get(kExportDirectoryKey);
  if (!value || !value->is_string()) return std::nullopt;
  // The view points into `value`, which ends with this call, so the result is copied out on
  // return.
  std::string_view directory = trim(value->get_ref<const std::string&>());
  if (directory.empty() || directory.front() != '/') return std::nullopt;
  return std::string(directory);
}

Status require_absolute_directory(std::string_view directory) {
  if (directory.empty() || directory.front() != '/') return AppError::invalid_argument("请选择有效的绝对路径目录。");
  return {};
}

Result<std::filesystem::path> exports_dir() {
  TRY_ASSIGN(std::filesystem::path data_dir, resolve_data_dir());
  std::filesystem::path exports = data_dir / "exports";
  TRY(create_dir_all(exports));
  return exports;
}

}  // namespace lf

namespace lf {

ExportSettings export_settings(SharedSettingsStore& settings) {
  ExportSettings out;
  out.export_directory = configured_export_directory(settings);
  std::string hint = "未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹";
  // When the default folder cannot be resolved or created, the error is dropped and the hint stays
  // without a path.
  if (Result<std::filesystem::path> exports = exports_dir()) hint += "（" + path_to_text(*exports) + "）";
  out.default_directory_hint = std::move(hint);
  return out;
}

Status set_export_directory(SharedSettingsStore& settings, std::string_view directory) {
  std::string_view trimmed = trim(directory);
  if (trimmed.empty()) return AppError::invalid_argument("导出目录不能为空。");
  TRY(require_absolute_directory(trimmed));
  // Done before the store is touched, so a folder that cannot be created leaves the earlier choice
  // in place.
  TRY(create_dir_all(std::filesystem::path(trimmed)));
  TRY_ASSIGN(SettingsStore* store, settings.open());
  TRY(store->set(kExportDirectoryKey, Json(std::string(trimmed))));
  if (Status saved = store->save(); !saved) return AppError::message("保存导出目录失败：" + saved.error().detail);
  return {};
}

Status clear_export_directory(SharedSettingsStore& settings) {
  TRY_ASSIGN(SettingsStore* store, settings.open());
  TRY(store->remove(kExportDirectoryKey));
  if (Status saved = store->save(); !saved) return AppError::message("清除导出目录失败：" + saved.error().detail);
  return {};
}

}  // namespace lf
