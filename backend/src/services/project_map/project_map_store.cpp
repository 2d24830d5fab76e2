/*
 * Keeps project maps as JSON files, with a per-source folder named by a hash of the source path.
 * Saving resolves that path first, which also creates the folder the write needs. Reading drops
 * the error, so a caller cannot tell a missing map from a damaged one.
 */
#include "services/project_map/project_map_store.h"

#include "core/fs.h"
#include "core/hash.h"
#include "core/json_file.h"
#include "services/storage/data_dir.h"

namespace lf {

Result<std::filesystem::path> project_map_path(std::string_view source_path) {
  TRY_ASSIGN(std::filesystem::path data, resolve_data_dir());
  // The path text is hashed as given, so two spellings of one folder get separate maps.
  std::filesystem::path folder = data / kProjectsFolder / sha256_hex(source_path);
  TRY(create_dir_all(folder));
  return folder / kProjectMapFile;
}

Status write_project_map(const std::filesystem::path& path, const ProjectMap& map) {
  return write_json_pretty(path, to_json(map));
}

std::optional<ProjectMap> read_project_map(const std::filesystem::path& path) {
  // Only a regular file is opened: a pipe or device named like the map must not block the reader.
  Result<std::string> bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  Result<ProjectMap> map = parse_project_map(*bytes);
  if (!map) return std::nullopt;
  return std::move(map).value();
}

Status save_project_map_for_source(std::string_view source_path, const ProjectMap& map) {
  TRY_ASSIGN(std::filesystem::path path, project_map_path(source_path));
  return write_project_map(path, map);
}

}  // namespace lf
