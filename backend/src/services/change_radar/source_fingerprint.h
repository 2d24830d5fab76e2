#pragma once

// The change check's fingerprint of a source tree: one SHA-256 over the relative path and the whole
// content of every regular file, in the order the walk meets them.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lf {

struct SourceFingerprint {
  std::string digest;              // 64 lower-case hex digits
  std::vector<std::string> files;  // relative paths ("/") of the files whose content was read, in walk order
  std::map<std::string, std::string> content_hashes;  // path → SHA-256 of its content, when asked for
};

enum class ContentHashes { Skip, Compute };

// Walks depth first in the order the file system lists entries. Folders named in
// `skipped_dir_names` and every entry whose name begins with "." (the root included) are left out
// with everything below them; links are never followed (except the root itself) and only regular
// files are read. A file that cannot be opened keeps its path in the digest and stays out of
// `files`. Contents are streamed, never held whole.
SourceFingerprint fingerprint_source_tree(const std::filesystem::path& folder, ContentHashes content_hashes);

}  // namespace lf
