/*
 * Saves what a source tree looked like at one moment and tells later which files differ. Recording
 * loads the previous manifest while the tree is being fingerprinted, then writes a new one unless
 * nothing changed. In memory a manifest keeps its files in ascending byte order of path, which
 * lookups rely on; the stored form is a separate record that exists in two versions, and
 * conversion both ways happens here. A manifest that cannot be read counts as absent when loaded.
 */
#include "services/fingerprint/source_manifest.h"

#include <algorithm>
#include <future>
#include <set>
#include <vector>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/fingerprint/source_manifest.records.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

const char* hash_key(ContentHashes kind) { return kind == ContentHashes::Sha256 ? "sha256" : "xxh3"; }

// The manifest as its file holds it: version 1 keys each hash `sha256` and keeps no tree digest.
StoredManifest stored_form(const SourceManifest& manifest) {
  // Every kind but Sha256 is written as version 2, so only a manifest read from the older form
  // goes back out as version 1.
  const bool fast = manifest.hash_kind != ContentHashes::Sha256;
  StoredManifest stored;
  stored.version = fast ? 2 : 1;
  if (fast) {
    stored.hash = "xxh3";
    stored.digest = manifest.digest;
    stored.order_hash = manifest.order_hash;
    stored.recorded_at_ns = manifest.recorded_at_ns;
  }
  stored.files.reserve(manifest.files.size());
  for (const ManifestFile& file : manifest.files) {
    StoredManifestFile& entry = stored.files.emplace_back();
    entry.path = file.path;
    (fast ? entry.xxh3 : entry.sha256) = file.hash;
    entry.stamp = file.stamp;
  }
  return stored;
}

// The manifest a stored one describes: the hash kind its `hash` names (any other is the first
// version's), each file with its hash of that kind, in ascending byte order of path. A file edited
// by hand is put in order, the later of two equal paths kept.
Result<SourceManifest> manifest_of(StoredManifest stored) {
  // A stored manifest with no `hash` at all compares unequal here and is therefore read as the
  // SHA-256 form.
  const bool fast = stored.hash == std::optional<std::string>("xxh3");
  SourceManifest manifest;
  manifest.hash_kind = fast ? ContentHashes::Compute : ContentHashes::Sha256;
  manifest.digest = std::move(stored.digest);
  manifest.order_hash = std::move(stored.order_hash);
  manifest.recorded_at_ns = stored.recorded_at_ns.value_or(0);
  manifest.files.reserve(stored.files.size());
  bool sorted = true;
  for (StoredManifestFile& entry : stored.files) {
    std::optional<std::string>& hash = fast ? entry.xxh3 : entry.sha256;
    // One file without a hash of the expected kind refuses the whole manifest, rather than leaving
    // a gap in it.
    if (!hash) {
      return AppError::json(std::string("source manifest: every file needs a path and a ") +
                            hash_key(manifest.hash_kind) + " text");
    }
    // The strict comparison also catches two equal neighbours, so a duplicate path takes the
    // repair below even when the order is otherwise right.
    if (!manifest.files.empty() && !(manifest.files.back().path < entry.path)) sorted = false;
    manifest.files.push_back({std::move(entry.path), std::move(*hash), entry.stamp});
  }
  if (!sorted) {
    // The sort must be stable, since the loop below lets the last of equal paths win: a (h1), b, a
    // (h2) sorts to a (h1), a (h2), b and ends as a (h2), b.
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

}  // namespace

// Binary search, so `files` must be sorted by path. The pointer leads into `files` and is good
// only while that vector is unchanged; null means the path is not recorded.
const ManifestFile* SourceManifest::find(std::string_view path) const {
  auto at = std::lower_bound(files.begin(), files.end(), path,
                             [](const ManifestFile& file, std::string_view key) { return file.path < key; });
  return at != files.end() && at->path == path ? &*at : nullptr;
}

std::string manifest_text(const SourceManifest& manifest) {
  std::string text;
  text.reserve(256 + manifest.files.size() * 200);
  append_stored_manifest_text(text, stored_form(manifest));
  return text;
}

Json to_json(const SourceManifest& manifest) { return to_json(stored_form(manifest)); }

Result<SourceManifest> read_source_manifest(std::string_view text) {
  // No separate UTF-8 pass: both readers refuse malformed UTF-8 in texts, and any byte beyond ASCII
  // outside a text is a syntax error anyway.
  text = trim(strip_utf8_bom(text));
  StoredManifest stored;
  // The direct scan is tried first, and the general JSON parser only when it refuses the text.
  // Whatever a failed scan left in `stored` is replaced as a whole below.
  if (!scan_stored_manifest_text(text, stored)) {
    Json root;
    if (text.empty() || !parse_json(text, root)) return AppError::json("source manifest: not a readable manifest");
    Result<StoredManifest> read = read_stored_manifest(root);
    if (!read) return AppError::json("source manifest: " + read.error().detail);
    stored = std::move(read).value();
  }
  return manifest_of(std::move(stored));
}

// The kind is set to Compute without looking at the fingerprint's own, so the fingerprint must
// have been made with that kind. Entries arrive in walk order and are sorted for `find`; the walk
// order survives only in `order_hash`.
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

Result<std::optional<std::string>> record_source_manifest(const fs::path& book, const fs::path& source) {
  if (!directory_exists(source)) return std::optional<std::string>();
  // Taken before the walk, so a file edited while the tree is being read does not get a stamp
  // older than the recording and is not trusted next time.
  const std::int64_t started = wall_clock_ns();
  // The previous manifest is read while the tree is walked: on a large tree both take a while.
  std::future<std::optional<SourceManifest>> loading =
      std::async(std::launch::async, [&book] { return load_source_manifest(book); });
  std::optional<SourceManifest> previous;
  // The callback runs once, after the walk, and waits there for the load; a future gives its value
  // only once. `previous` is declared outside because the fingerprint keeps using the pointer
  // after the callback returns.
  SourceFingerprint fingerprint = fingerprint_source_tree(source, ContentHashes::Compute, [&]() -> const SourceManifest* {
    previous = loading.get();
    return previous ? &*previous : nullptr;
  });
  // Nothing read and nothing changed: the recorded manifest still describes the tree.
  if (previous && fingerprint.files_read == 0 && previous->digest == fingerprint.digest &&
      previous->hash_kind == ContentHashes::Compute) {
    // Reading no files is not proof enough: a tree emptied since the last recording reads nothing
    // either, but its digest differs and a new manifest is written.
    return std::optional<std::string>(fingerprint.digest);
  }
  fs::path folder = book / kKnowledgeFolder;
  TRY(create_dir_all(folder));
  TRY(write_file_atomic(folder / kSourceManifestFile, manifest_text(manifest_from_fingerprint(fingerprint, started))));
  return std::optional<std::string>(fingerprint.digest);
}

// Every failure ends in nothing instead of an error, so a damaged manifest makes the next
// recording read the whole tree and replace it.
std::optional<SourceManifest> load_source_manifest(const fs::path& book) {
  fs::path file = book / kKnowledgeFolder / kSourceManifestFile;
  if (!regular_file_exists(file)) return std::nullopt;
  Result<std::string> text = read_file_bytes(file);
  if (!text) return std::nullopt;
  Result<SourceManifest> manifest = read_source_manifest(*text);
  if (!manifest) return std::nullopt;
  return std::move(manifest).value();
}

// Both sides must hold hashes of the same kind, or every shared path counts as changed. With a and
// b recorded, and b edited and c added in `current`, the answer is a, b, c: the first loop finds b
// and c, the second the vanished a. The set keeps the paths sorted.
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
