#pragma once

// The per-file fingerprint of the source tree as it stood when the book last matched it: recorded
// whenever the book's knowledge index is built and when an update stores a new source hash, so
// that the change check can name the files whose content changed since.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace lf {

inline constexpr const char* kSourceManifestFile = "source-manifest.json";

struct SourceManifest {
  std::map<std::string, std::string> files;  // relative path → SHA-256 of the content
};

// {"version": 1, "files": [{"path", "sha256"}, …]} with the files in ascending byte order.
Json to_json(const SourceManifest& manifest);
Result<SourceManifest> read_source_manifest(const Json& value);

// Fingerprints the tree and writes the manifest into the book's knowledge folder (atomically).
// A source folder that does not exist records nothing.
Status record_source_manifest(const std::filesystem::path& book, const std::filesystem::path& source);

// The book's manifest; nothing when it is missing or unreadable.
std::optional<SourceManifest> load_source_manifest(const std::filesystem::path& book);

// The files added, removed or changed in content between the manifest and the tree's current
// content hashes, in ascending byte order.
std::vector<std::string> files_changed_since(const SourceManifest& manifest,
                                             const std::map<std::string, std::string>& current);

}  // namespace lf
