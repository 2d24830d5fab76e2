#include "services/fingerprint/source_manifest.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/time.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

const char* hash_key(ContentHashes kind) { return kind == ContentHashes::Sha256 ? "sha256" : "xxh3"; }

template <typename T>
std::optional<T> integer_member(const Json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<T>();
}

std::optional<std::string> text_member(const Json& value, const char* key) {
  auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

const ManifestFile* SourceManifest::find(std::string_view path) const {
  auto at = std::lower_bound(files.begin(), files.end(), path,
                             [](const ManifestFile& file, std::string_view key) { return file.path < key; });
  return at != files.end() && at->path == path ? &*at : nullptr;
}

Json to_json(const SourceManifest& manifest) {
  Json files = Json::array();
  const char* key = hash_key(manifest.hash_kind);
  for (const ManifestFile& file : manifest.files) {
    Json entry = Json::object();
    entry["path"] = file.path;
    entry[key] = file.hash;
    if (file.stamp) {
      entry["size"] = file.stamp->size;
      entry["mtimeNs"] = file.stamp->mtime_ns;
      entry["inode"] = file.stamp->inode;
    }
    files.push_back(std::move(entry));
  }
  Json out = Json::object();
  if (manifest.hash_kind == ContentHashes::Sha256) {
    out["version"] = 1;
  } else {
    out["version"] = 2;
    out["hash"] = "xxh3";
    if (manifest.digest) out["digest"] = *manifest.digest;
    if (manifest.order_hash) out["orderHash"] = *manifest.order_hash;
    out["recordedAtNs"] = manifest.recorded_at_ns;
  }
  out["files"] = std::move(files);
  return out;
}

Result<SourceManifest> read_source_manifest(const Json& value) {
  auto files = value.is_object() ? value.find("files") : value.end();
  if (files == value.end() || !files->is_array()) return AppError::json("source manifest: files must be a list");
  SourceManifest manifest;
  const bool fast = value.find("hash") != value.end() && text_member(value, "hash") == std::string("xxh3");
  manifest.hash_kind = fast ? ContentHashes::Compute : ContentHashes::Sha256;
  manifest.digest = text_member(value, "digest");
  manifest.order_hash = text_member(value, "orderHash");
  manifest.recorded_at_ns = integer_member<std::int64_t>(value, "recordedAtNs").value_or(0);
  const char* key = hash_key(manifest.hash_kind);
  manifest.files.reserve(files->size());
  bool sorted = true;
  for (const Json& entry : *files) {
    auto path = entry.is_object() ? entry.find("path") : entry.end();
    auto hash = entry.is_object() ? entry.find(key) : entry.end();
    if (path == entry.end() || hash == entry.end() || !path->is_string() || !hash->is_string()) {
      return AppError::json(std::string("source manifest: every file needs a path and a ") + key + " text");
    }
    ManifestFile file{path->get<std::string>(), hash->get<std::string>(), std::nullopt};
    auto size = integer_member<std::uint64_t>(entry, "size");
    auto mtime = integer_member<std::int64_t>(entry, "mtimeNs");
    auto inode = integer_member<std::uint64_t>(entry, "inode");
    if (size && mtime && inode) file.stamp = FileStamp{*size, *mtime, *inode};
    if (!manifest.files.empty() && !(manifest.files.back().path < file.path)) sorted = false;
    manifest.files.push_back(std::move(file));
  }
  // Written in order; a file edited by hand is put in order (the later of two equal paths wins).
  if (!sorted) {
    std::stable_sort(manifest.files.begin(), manifest.files.end(),
                     [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
    std::vector<ManifestFile> unique;
    for (ManifestFile& file : manifest.files) {
      if (!unique.empty() && unique.back().path == file.path) {
        unique.back() = std::move(file);
      } else {
        unique.push_back(std::move(file));
      }
    }
    manifest.files = std::move(unique);
  }
  return manifest;
}

SourceManifest manifest_from_fingerprint(const SourceFingerprint& fingerprint, std::int64_t recorded_at_ns) {
  SourceManifest manifest;
  manifest.hash_kind = ContentHashes::Compute;
  manifest.digest = fingerprint.digest;
  manifest.order_hash = fingerprint.order_hash;
  manifest.recorded_at_ns = recorded_at_ns;
  manifest.files.reserve(fingerprint.entries.size());
  for (const FingerprintFile& entry : fingerprint.entries) manifest.files.push_back({entry.path, entry.hash, entry.stamp});
  std::sort(manifest.files.begin(), manifest.files.end(),
            [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  return manifest;
}

Status record_source_manifest(const fs::path& book, const fs::path& source) {
  if (!directory_exists(source)) return {};
  std::optional<SourceManifest> previous = load_source_manifest(book);
  const std::int64_t started = wall_clock_ns();
  SourceFingerprint fingerprint =
      fingerprint_source_tree(source, ContentHashes::Compute, previous ? &*previous : nullptr);
  // Nothing read and nothing changed: the recorded manifest still describes the tree.
  if (previous && fingerprint.files_read == 0 && previous->digest == fingerprint.digest &&
      previous->hash_kind == ContentHashes::Compute) {
    return {};
  }
  fs::path folder = book / kKnowledgeFolder;
  TRY(create_dir_all(folder));
  return write_json_pretty(folder / kSourceManifestFile, to_json(manifest_from_fingerprint(fingerprint, started)));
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
  std::set<std::string> changed;
  for (const auto& [path, hash] : current) {
    const ManifestFile* recorded = manifest.find(path);
    if (!recorded || recorded->hash != hash) changed.insert(path);
  }
  for (const ManifestFile& file : manifest.files) {
    if (!current.contains(file.path)) changed.insert(file.path);
  }
  return {changed.begin(), changed.end()};
}

}  // namespace lf
