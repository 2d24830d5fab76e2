#pragma once

// The change check's fingerprint of a source tree: one SHA-256 over the relative path and the whole
// content of every regular file, in the order the walk meets them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/file_stamp.h"

namespace lf {

struct SourceManifest;

struct FingerprintFile {
  std::string path;  // relative, "/"
  FileStamp stamp;
  std::string hash;  // the content hash of the requested kind; empty when none was asked for
};

enum class ContentHashes {
  Skip,
  Compute,  // a fast hash (XXH3-128) that only tells edits apart
  Sha256,   // the per-file hash of manifests recorded before the fast hash
};

struct SourceFingerprint {
  std::string digest;                    // 64 lower-case hex digits
  std::string order_hash;                // a hash of the paths in walk order: the digest's order
  std::vector<FingerprintFile> entries;  // the files whose content counts (read or recorded), in walk order
  std::size_t files_read = 0;            // files whose content this call read
  ContentHashes hash_kind = ContentHashes::Skip;  // the kind of the entries' hashes

  // Their relative paths ("/"), in walk order.
  std::vector<std::string> files() const;
  // Path → content hash; empty when no hashes were asked for.
  std::map<std::string, std::string> content_hashes() const;
};

// Walks depth first in the order the file system lists entries. Folders named in
// `skipped_dir_names` and every entry whose name begins with "." (the root included) are left out
// with everything below them; links are never followed (except the root itself) and only regular
// files are read. A file that cannot be opened keeps its path in the digest and stays out of
// `entries`.
//
// With a `previous` manifest, a file whose stamp is unchanged keeps its recorded hash unread, and
// when every file and the walk order are unchanged the recorded digest is reused without reading
// anything. Otherwise files are read ahead on several threads while one digest consumes them in
// walk order; large files are streamed, never held whole.
SourceFingerprint fingerprint_source_tree(const std::filesystem::path& folder, ContentHashes content_hashes,
                                          const SourceManifest* previous = nullptr);
// The same, with the previous manifest asked for only once the tree is walked, so that it can be
// read meanwhile.
SourceFingerprint fingerprint_source_tree(const std::filesystem::path& folder, ContentHashes content_hashes,
                                          const std::function<const SourceManifest*()>& previous_after_walk);

// Hex of the fast per-file hash of `bytes` (what ContentHashes::Compute records).
std::string fast_content_hash(std::string_view bytes);

}  // namespace lf
