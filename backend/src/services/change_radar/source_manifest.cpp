/*
 * Keeps a record of the source tree's content hashes as JSON in the book's knowledge folder and
 * works out which files differ from it later. Recording fingerprints the tree and writes the JSON,
 * loading reads the same keys back, and the comparison sets a loaded manifest against fresh
 * hashes. Both sides must spell relative paths alike, because a path spelled differently counts as
 * one file removed and another added.
 */
#include "services/change_radar/source_manifest.h"

#include <set>
#include <vector>

#include "core/fs.h"
#include "core/json_file.h"
#include "services/change_radar/source_fingerprint.h"
#include "services/knowledge/knowledge_files.h"

namespace lf {

namespace fs = std::filesystem;

Json to_json(const SourceManifest& manifest) {
  Json files = Json::array();
  for (const auto& [path, hash] : manifest.files) {
    Json entry = Json::object();
    entry["path"] = path;
    entry["sha256"] = hash;
    files.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["version"] = 1;
  out["files"] = std::move(files);
  return out;
}

Result<SourceManifest> read_source_manifest(const Json& value) {
  // A value that is not an object yields its own end iterator, so the one test below covers a
  // wrong type and a missing key.
  auto files = value.is_object() ? value.find("files") : value.end();
  if (files == value.end() || !files->is_array()) return AppError::json("source manifest: files must be a list");
  SourceManifest manifest;
  for (const Json& entry : *files) {
    auto path = entry.is_object() ? entry.find("path") : entry.end();
    auto hash = entry.is_object() ? entry.find("sha256") : entry.end();
    if (path == entry.end() || hash == entry.end() || !path->is_string() || !hash->is_string()) {
      return AppError::json("source manifest: every file needs a path and a sha256 text");
    }
    // A path listed twice keeps the hash of its later entry.
    manifest.files[path->get<std::string>()] = hash->get<std::string>();
  }
  return manifest;
}

Status record_source_manifest(const fs::path& book, const fs::path& source) {
  // Leaving before the write reports success and keeps a manifest recorded earlier as it was.
  if (!directory_exists(source)) return {};
  SourceManifest manifest;
  manifest.files = fingerprint_source_tree(source, ContentHashes::Compute).content_hashes;
  fs::path folder = book / kKnowledgeFolder;
  TRY(create_dir_all(folder));
  return write_json_pretty(folder / kSourceManifestFile, to_json(manifest));
}

std::optional<SourceManifest> load_source_manifest(const fs::path& book) {
  fs::path file = book / kKnowledgeFolder / kSourceManifestFile;
  if (!regular_file_exists(file)) return std::nullopt;
  Result<Json> value = read_json_file(file);
  if (!value) return std::nullopt;
  Result<SourceManifest> manifest = read_source_manifest(*value);
  if (!manifest) return std::nullopt;
  return std::move(manifest).value();
}

std::vector<std::string> files_changed_since(const SourceManifest& manifest,
                                             const std::map<std::string, std::string>& current) {
  // The set joins both passes in sorted order. If a and b were recorded and the tree now holds a
  // changed a and a new c, the first pass adds a and c, the second adds b.
  std::set<std::string> changed;
  for (const auto& [path, hash] : current) {
    auto recorded = manifest.files.find(path);
    if (recorded == manifest.files.end() || recorded->second != hash) changed.insert(path);
  }
  for (const auto& [path, hash] : manifest.files) {
    if (!current.contains(path)) changed.insert(path);
  }
  return {changed.begin(), changed.end()};
}

}  // namespace lf
