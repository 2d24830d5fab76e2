#pragma once

// The per-file fingerprint of the source tree as it stood when the book last matched it: recorded
// with the book's source hash (when the book is made and when an update stores a new one), so that
// the change check can name the files whose content changed since. Each file keeps its stamp
// (size, modification time, inode), so an unchanged tree is checked without reading a file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/fingerprint/source_fingerprint.h"

namespace lf {

inline constexpr const char* kSourceManifestFile = "source-manifest.json";

struct ManifestFile {
  std::string path;
  std::string hash;
  std::optional<FileStamp> stamp;  // absent in manifests recorded before stamps were kept
};

struct SourceManifest {
  ContentHashes hash_kind = ContentHashes::Compute;  // Sha256 in manifests of the first version
  std::optional<std::string> digest;                 // the tree digest when recorded
  std::optional<std::string> order_hash;             // the walk order the digest was taken in
  std::int64_t recorded_at_ns = 0;                   // when the walk that recorded it began
  std::vector<ManifestFile> files;                   // ascending byte order of path, each once

  const ManifestFile* find(std::string_view path) const;
};

// The file's record (source_manifest.records.json). Version 2: {"version", "hash": "xxh3", "digest",
// "orderHash", "recordedAtNs", "files": [{"path", "xxh3", "size", "mtimeNs", "inode"}, …]}; version 1
// files carry "sha256" only. Files in ascending byte order.
Json to_json(const SourceManifest& manifest);
// The manifest file's text: what `dump_pretty(to_json(manifest))` gives, put together directly, as a
// large tree's manifest holds tens of thousands of entries.
std::string manifest_text(const SourceManifest& manifest);
// Reads the text of a manifest file (UTF-8, a leading byte-order mark and surrounding blanks allowed):
// as written without building a document, any other layout as the document says.
Result<SourceManifest> read_source_manifest(std::string_view text);

// The manifest of a fingerprint taken with ContentHashes::Compute.
SourceManifest manifest_from_fingerprint(const SourceFingerprint& fingerprint, std::int64_t recorded_at_ns);

// Fingerprints the tree (reusing the book's previous manifest for unchanged files) and writes the
// manifest into the book's knowledge folder (atomically) when it differs from the recorded one.
// Answers the tree's digest, the book's source hash from now on; a source folder that does not
// exist records nothing and answers none.
Result<std::optional<std::string>> record_source_manifest(const std::filesystem::path& book,
                                                          const std::filesystem::path& source);

// The book's manifest; nothing when it is missing or unreadable.
std::optional<SourceManifest> load_source_manifest(const std::filesystem::path& book);

// The files added, removed or changed in content between the manifest and the tree's current
// content hashes, in ascending byte order.
std::vector<std::string> files_changed_since(const SourceManifest& manifest,
                                             const std::map<std::string, std::string>& current);

}  // namespace lf
