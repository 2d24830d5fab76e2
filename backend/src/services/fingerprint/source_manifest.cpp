#include "services/fingerprint/source_manifest.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <vector>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "core/written_json.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

const char* hash_key(ContentHashes kind) { return kind == ContentHashes::Sha256 ? "sha256" : "xxh3"; }

}  // namespace

const ManifestFile* SourceManifest::find(std::string_view path) const {
  auto at = std::lower_bound(files.begin(), files.end(), path,
                             [](const ManifestFile& file, std::string_view key) { return file.path < key; });
  return at != files.end() && at->path == path ? &*at : nullptr;
}

std::string manifest_text(const SourceManifest& manifest) {
  // The first version has no stamps to speak of; the general writer serves it.
  if (manifest.hash_kind != ContentHashes::Compute) return dump_pretty(to_json(manifest));
  std::string text = "{\n  \"version\": 2,\n  \"hash\": \"xxh3\"";
  if (manifest.digest) {
    text += ",\n  \"digest\": ";
    append_json_text(text, *manifest.digest);
  }
  if (manifest.order_hash) {
    text += ",\n  \"orderHash\": ";
    append_json_text(text, *manifest.order_hash);
  }
  text += ",\n  \"recordedAtNs\": " + std::to_string(manifest.recorded_at_ns) + ",\n  \"files\": [";
  text.reserve(text.size() + manifest.files.size() * 200);
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const ManifestFile& file = manifest.files[i];
    text += i == 0 ? "\n    {\n      \"path\": " : ",\n    {\n      \"path\": ";
    append_json_text(text, file.path);
    text += ",\n      \"xxh3\": ";
    append_json_text(text, file.hash);
    if (file.stamp) {
      text += ",\n      \"size\": " + std::to_string(file.stamp->size);
      text += ",\n      \"mtimeNs\": " + std::to_string(file.stamp->mtime_ns);
      text += ",\n      \"inode\": " + std::to_string(file.stamp->inode);
    }
    text += "\n    }";
  }
  text += manifest.files.empty() ? "]\n}" : "\n  ]\n}";
  return text;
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

namespace {

// Reads a manifest's text straight into its records, without building the document first: a large
// tree's manifest holds tens of thousands of entries. It reads exactly what the document would
// give: a later duplicate key wins, values of unknown keys are passed over, a member of the wrong
// type counts as missing, and nesting deeper than kMaxJsonDepth is refused.
class ManifestReader : public nlohmann::json_sax<Json> {
 public:
  Result<SourceManifest> finish(bool parsed) {
    if (!parsed || failed_) return AppError::json("source manifest: not a readable manifest");
    if (!top_is_object_ || !files_is_array_) return AppError::json("source manifest: files must be a list");
    const bool fast = hash_ == std::optional<std::string>("xxh3");
    SourceManifest manifest;
    manifest.hash_kind = fast ? ContentHashes::Compute : ContentHashes::Sha256;
    manifest.digest = std::move(digest_);
    manifest.order_hash = std::move(order_hash_);
    manifest.recorded_at_ns = recorded_at_ns_ ? static_cast<std::int64_t>(*recorded_at_ns_) : 0;
    const char* key = hash_key(manifest.hash_kind);
    if (bad_entry_) {
      return AppError::json(std::string("source manifest: every file needs a path and a ") + key + " text");
    }
    manifest.files.reserve(entries_.size());
    bool sorted = true;
    for (Entry& entry : entries_) {
      std::optional<std::string>& hash = fast ? entry.xxh3 : entry.sha256;
      if (!entry.path || !hash) {
        return AppError::json(std::string("source manifest: every file needs a path and a ") + key + " text");
      }
      ManifestFile file{std::move(*entry.path), std::move(*hash), std::nullopt};
      if (entry.size && entry.mtime && entry.inode) {
        file.stamp = FileStamp{*entry.size, static_cast<std::int64_t>(*entry.mtime), *entry.inode};
      }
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

  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t value) override { return integer(static_cast<std::uint64_t>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return integer(value); }
  bool number_float(number_float_t value, const string_t&) override {
    if (!std::isfinite(value)) return false;  // refused as out of range, as the document reader does
    return other();
  }
  bool string(string_t& value) override {
    if (std::optional<std::string>* text = text_slot(depth_)) {
      *text = std::move(value);
      return true;
    }
    return other();
  }
  bool binary(binary_t&) override { return other(); }

  bool key(string_t& name) override {
    if (depth_ == 1) top_key_ = name;
    if (depth_ == 3 && in_files()) entry_key_ = name;
    return true;
  }

  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      top_is_object_ = true;
    } else if (depth_ == 2 && in_files()) {
      entries_.emplace_back();
      entry_key_.clear();
    } else {
      other();
    }
    return open();
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && top_key_ == "files") {
      files_value(true);
    } else {
      other();
    }
    return open();
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // One entry of "files" as read: each member present only with the right type.
  struct Entry {
    std::optional<std::string> path, xxh3, sha256;
    std::optional<std::uint64_t> size, mtime, inode;
  };

  bool open() {
    if (++depth_ > kMaxJsonDepth) {
      failed_ = true;
      return false;
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool in_files() const { return top_key_ == "files" && files_is_array_; }

  // A new value for the top-level "files": a list starts the entries afresh, anything else leaves none.
  void files_value(bool is_array) {
    files_is_array_ = is_array;
    bad_entry_ = false;
    entries_.clear();
  }

  // The member that a text or a whole number at nesting `depth` fills; none for any other place.
  std::optional<std::string>* text_slot(int depth) {
    if (depth == 1) {
      if (top_key_ == "hash") return &hash_;
      if (top_key_ == "digest") return &digest_;
      if (top_key_ == "orderHash") return &order_hash_;
    } else if (depth == 3 && in_files() && !entries_.empty()) {
      Entry& entry = entries_.back();
      if (entry_key_ == "path") return &entry.path;
      if (entry_key_ == "xxh3") return &entry.xxh3;
      if (entry_key_ == "sha256") return &entry.sha256;
    }
    return nullptr;
  }
  std::optional<std::uint64_t>* integer_slot(int depth) {
    if (depth == 1) return top_key_ == "recordedAtNs" ? &recorded_at_ns_ : nullptr;
    if (depth == 3 && in_files() && !entries_.empty()) {
      Entry& entry = entries_.back();
      if (entry_key_ == "size") return &entry.size;
      if (entry_key_ == "mtimeNs") return &entry.mtime;
      if (entry_key_ == "inode") return &entry.inode;
    }
    return nullptr;
  }

  bool integer(std::uint64_t bits) {
    if (std::optional<std::uint64_t>* number = integer_slot(depth_)) {
      *number = bits;
      return true;
    }
    return other();
  }

  // Any other value at the current place: the member it stands in counts as missing, "files" as no
  // list, and an element of "files" as a broken entry.
  bool other() {
    if (depth_ == 1 && top_key_ == "files") {
      files_value(false);
    } else if (depth_ == 2 && in_files()) {
      bad_entry_ = true;
    }
    if (std::optional<std::string>* text = text_slot(depth_)) text->reset();
    if (std::optional<std::uint64_t>* number = integer_slot(depth_)) number->reset();
    return true;
  }

  int depth_ = 0;
  bool failed_ = false;
  bool top_is_object_ = false;
  bool files_is_array_ = false;
  bool bad_entry_ = false;
  std::string top_key_;
  std::string entry_key_;
  std::optional<std::string> hash_, digest_, order_hash_;
  std::optional<std::uint64_t> recorded_at_ns_;
  std::vector<Entry> entries_;
};

}  // namespace

namespace {

// Reads a manifest laid out exactly as this program writes it (version 2, the members in their
// written order, plain texts and whole numbers) with a few comparisons per line. Anything else, an
// escaped character included, gives nothing, and the general reader takes over.
std::optional<SourceManifest> read_written_layout(std::string_view text) {
  WrittenJsonScanner scan(text);
  SourceManifest manifest;
  manifest.hash_kind = ContentHashes::Compute;
  std::uint64_t version = 0, recorded = 0;
  std::string digest, order_hash;
  if (!scan.literal("{\n  \"version\": ") || !scan.unsigned_number(version) || version != 2 ||
      !scan.literal(",\n  \"hash\": \"xxh3\",\n  \"digest\": ") || !scan.text(digest) ||
      !scan.literal(",\n  \"orderHash\": ") || !scan.text(order_hash) || !scan.literal(",\n  \"recordedAtNs\": ") ||
      !scan.signed_number(recorded) || !scan.literal(",\n  \"files\": [")) {
    return std::nullopt;
  }
  manifest.digest = std::move(digest);
  manifest.order_hash = std::move(order_hash);
  manifest.recorded_at_ns = static_cast<std::int64_t>(recorded);
  if (scan.literal("]\n}")) return scan.at_end() ? std::optional(std::move(manifest)) : std::nullopt;
  for (bool first = true;; first = false) {
    if (!scan.literal(first ? "\n    {\n      \"path\": " : ",\n    {\n      \"path\": ")) return std::nullopt;
    ManifestFile file;
    FileStamp stamp;
    std::uint64_t mtime = 0;
    if (!scan.text(file.path) || !scan.literal(",\n      \"xxh3\": ") || !scan.text(file.hash) ||
        !scan.literal(",\n      \"size\": ") || !scan.unsigned_number(stamp.size) ||
        !scan.literal(",\n      \"mtimeNs\": ") || !scan.signed_number(mtime) || !scan.literal(",\n      \"inode\": ") ||
        !scan.unsigned_number(stamp.inode) || !scan.literal("\n    }")) {
      return std::nullopt;
    }
    stamp.mtime_ns = static_cast<std::int64_t>(mtime);
    file.stamp = stamp;
    // Written in ascending order, each path once; a file put out of order by hand is read generally.
    if (!manifest.files.empty() && !(manifest.files.back().path < file.path)) return std::nullopt;
    manifest.files.push_back(std::move(file));
    if (scan.literal("\n  ]\n}")) return scan.at_end() ? std::optional(std::move(manifest)) : std::nullopt;
  }
}

}  // namespace

Result<SourceManifest> read_source_manifest(std::string_view text) {
  // No separate UTF-8 pass: the reader refuses malformed UTF-8 in texts, and any byte beyond ASCII
  // outside a text is a syntax error anyway.
  text = trim(strip_utf8_bom(text));
  if (std::optional<SourceManifest> written = read_written_layout(text)) return std::move(*written);
  ManifestReader reader;
  bool parsed = !text.empty() && Json::sax_parse(text.begin(), text.end(), &reader);
  return reader.finish(parsed);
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
  const std::int64_t started = wall_clock_ns();
  // The previous manifest is read while the tree is walked: on a large tree both take a while.
  std::future<std::optional<SourceManifest>> loading =
      std::async(std::launch::async, [&book] { return load_source_manifest(book); });
  std::optional<SourceManifest> previous;
  SourceFingerprint fingerprint = fingerprint_source_tree(source, ContentHashes::Compute, [&]() -> const SourceManifest* {
    previous = loading.get();
    return previous ? &*previous : nullptr;
  });
  // Nothing read and nothing changed: the recorded manifest still describes the tree.
  if (previous && fingerprint.files_read == 0 && previous->digest == fingerprint.digest &&
      previous->hash_kind == ContentHashes::Compute) {
    return {};
  }
  fs::path folder = book / kKnowledgeFolder;
  TRY(create_dir_all(folder));
  return write_file_atomic(folder / kSourceManifestFile, manifest_text(manifest_from_fingerprint(fingerprint, started)));
}

std::optional<SourceManifest> load_source_manifest(const fs::path& book) {
  fs::path file = book / kKnowledgeFolder / kSourceManifestFile;
  if (!regular_file_exists(file)) return std::nullopt;
  Result<std::string> text = read_file_bytes(file);
  if (!text) return std::nullopt;
  Result<SourceManifest> manifest = read_source_manifest(*text);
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
