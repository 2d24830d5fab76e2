#include "services/fingerprint/source_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "core/file_descriptor.h"
#include "core/hash.h"
#include "core/text.h"
#include "services/fingerprint/source_manifest.h"
#include "services/source/ignore_rules.h"
#include "services/source/tree_walk.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 1024 * 1024;
// Files up to this size are read whole by the read-ahead threads; larger ones are streamed by the
// digest's own thread, so memory stays bounded whatever the tree holds.
constexpr std::uint64_t kWholeFileLimit = 8 * 1024 * 1024;
// How far the read-ahead may run in front of the digest.
constexpr std::uint64_t kReadAheadBytes = 64 * 1024 * 1024;
constexpr std::size_t kReadAheadFiles = 256;
// A file modified this close before the manifest's walk began may have changed again within the
// same time stamp; its recorded hash is not trusted.
constexpr std::int64_t kRacyWindowNs = 2'000'000'000;

// The last component of the path as text; a trailing "/" does not make it empty.
std::string entry_name(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  fs::path trimmed(text);
  std::string name = path_to_text(trimmed.filename());
  return name.empty() ? path_to_text(trimmed) : name;
}

bool is_left_out(std::string_view name, bool is_folder) {
  if (name.starts_with('.')) return true;
  return is_folder && skipped_dir_names().contains(std::string(name));
}

std::string relative_text(const std::vector<fs::path>& parts) {
  std::string text;
  for (const fs::path& part : parts) {
    if (!text.empty()) text += '/';
    text += path_to_text(part);
  }
  return replace_all(text, "\\", "/");
}

std::string hex_of(const XXH128_hash_t& hash) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

struct XxhState {
  XXH3_state_t* state = XXH3_createState();
  XxhState() { XXH3_128bits_reset(state); }
  ~XxhState() { XXH3_freeState(state); }
  XxhState(const XxhState&) = delete;
  XxhState& operator=(const XxhState&) = delete;
};

// Hashes one file's content by the requested kind, fed piece by piece.
class ContentHasher {
 public:
  explicit ContentHasher(ContentHashes kind) : kind_(kind) {
    if (kind_ == ContentHashes::Sha256) sha_.emplace();
    if (kind_ == ContentHashes::Compute) xxh_ = std::make_unique<XxhState>();
  }
  void update(std::string_view bytes) {
    if (sha_) sha_->update(bytes);
    if (xxh_) XXH3_128bits_update(xxh_->state, bytes.data(), bytes.size());
  }
  std::string finish() {
    if (sha_) return sha_->hex_digest();
    if (xxh_) return hex_of(XXH3_128bits_digest(xxh_->state));
    return {};
  }

 private:
  ContentHashes kind_;
  std::optional<Sha256> sha_;
  std::unique_ptr<XxhState> xxh_;
};

std::string whole_hash(ContentHashes kind, std::string_view bytes) {
  if (kind == ContentHashes::Compute) return fast_content_hash(bytes);
  if (kind == ContentHashes::Sha256) return sha256_hex(bytes);
  return {};
}

// Opens a regular file without following a link in its last component; nothing for anything else.
std::optional<FileDescriptor> open_regular_file(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // O_NONBLOCK only kept a FIFO swapped in after the walk from blocking the open; a regular file
  // reads the same either way, so it is left set.
  return file;
}

// Reads to the end into `out`. False when a read failed; the bytes before the failure stay in `out`.
bool read_all(int fd, std::string& out, std::uint64_t expected) {
  out.resize(static_cast<std::size_t>(expected) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2 + kReadChunk);
    ssize_t count = ::read(fd, out.data() + used, out.size() - used);
    if (count < 0) {
      if (errno == EINTR) continue;
      out.resize(used);
      return false;
    }
    if (count == 0) break;
    used += static_cast<std::size_t>(count);
  }
  out.resize(used);
  return true;
}

struct WalkedFile {
  std::string relative;
  fs::path full;
  FileStamp stamp;
  const ManifestFile* recorded = nullptr;  // the previous manifest's entry when its stamp can be trusted
};

// One file's bytes as the read-ahead left them for the digest.
struct ReadSlot {
  bool ready = false;
  bool opened = false;
  bool read_ok = false;
  bool stream = false;  // too large to hold: the digest thread reads it itself
  std::string bytes;
  std::string hash;
};

// Reads files ahead of the digest on a few threads, handing them over strictly in walk order.
class ReadAhead {
 public:
  ReadAhead(const std::vector<WalkedFile>& files, ContentHashes kind) : files_(files), kind_(kind), slots_(files.size()) {
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    count = static_cast<unsigned>(std::min<std::size_t>(count, files.size()));
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    space_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Waits for file `index` and takes its slot; the caller must take them in order.
  ReadSlot take(std::size_t index) {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [&] { return slots_[index].ready; });
    ReadSlot slot = std::move(slots_[index]);
    in_flight_bytes_ -= std::min<std::uint64_t>(in_flight_bytes_, held_size(index));
    consumed_ = index + 1;
    lock.unlock();
    space_.notify_one();  // one slot freed: one reader may go on
    return slot;
  }

 private:
  std::uint64_t held_size(std::size_t index) const {
    return files_[index].stamp.size <= kWholeFileLimit ? files_[index].stamp.size : 0;
  }

  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] {
          return stopping_ || next_ >= files_.size() ||
                 (next_ < consumed_ + kReadAheadFiles &&
                  (in_flight_bytes_ == 0 || in_flight_bytes_ + held_size(next_) <= kReadAheadBytes));
        });
        if (stopping_ || next_ >= files_.size()) return;
        index = next_++;
        in_flight_bytes_ += held_size(index);
      }
      ReadSlot slot;
      const WalkedFile& file = files_[index];
      if (file.stamp.size > kWholeFileLimit) {
        slot.stream = true;
      } else if (std::optional<FileDescriptor> fd = open_regular_file(file.full)) {
        slot.opened = true;
        slot.read_ok = read_all(fd->get(), slot.bytes, file.stamp.size);
        if (slot.read_ok && !file.recorded) slot.hash = whole_hash(kind_, slot.bytes);
      }
      {
        std::lock_guard lock(mutex_);
        slot.ready = true;
        slots_[index] = std::move(slot);
        // Only the digest waits here, and only for the file it is at.
        if (index != consumed_) continue;
      }
      filled_.notify_one();
    }
  }

  const std::vector<WalkedFile>& files_;
  ContentHashes kind_;
  std::vector<ReadSlot> slots_;
  std::mutex mutex_;
  std::condition_variable space_;
  std::condition_variable filled_;
  std::size_t next_ = 0;
  std::size_t consumed_ = 0;
  std::uint64_t in_flight_bytes_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Streams a large file into the digest and its own hash. `opened` tells whether it could be opened.
bool stream_file(const fs::path& path, Sha256& digest, ContentHasher* own, bool& opened) {
  std::optional<FileDescriptor> file = open_regular_file(path);
  opened = file.has_value();
  if (!file) return false;
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    ssize_t count = ::read(file->get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(count));
    digest.update(chunk);
    if (own) own->update(chunk);
  }
}

std::vector<WalkedFile> walk_files(const fs::path& folder) {
  std::vector<WalkedFile> files;
  walk_tree(folder, WalkOrder::AsListed, [&](const WalkEntry& entry) {
    if (is_left_out(entry_name(entry.path), entry.is_folder)) return WalkStep::SkipFolder;
    if (entry.is_folder) return WalkStep::Continue;
    struct stat info {};
    if (::lstat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return WalkStep::Continue;
    WalkedFile file;
    file.relative = entry.relative_parts.empty() ? path_to_text(entry.path) : relative_text(entry.relative_parts);
    file.full = entry.path;
    file.stamp = {static_cast<std::uint64_t>(info.st_size),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                  static_cast<std::uint64_t>(info.st_ino)};
    files.push_back(std::move(file));
    return WalkStep::Continue;
  });
  return files;
}

std::string order_hash_of(const std::vector<WalkedFile>& files) {
  XxhState state;
  for (const WalkedFile& file : files) XXH3_128bits_update(state.state, file.relative.data(), file.relative.size() + 1);
  return hex_of(XXH3_128bits_digest(state.state));
}

}  // namespace

std::string fast_content_hash(std::string_view bytes) { return hex_of(XXH3_128bits(bytes.data(), bytes.size())); }

SourceFingerprint fingerprint_source_tree(const fs::path& folder, ContentHashes content_hashes,
                                          const SourceManifest* previous) {
  SourceFingerprint result;
  std::vector<WalkedFile> files = walk_files(folder);
  result.order_hash = order_hash_of(files);

  // Recorded hashes are trusted for files whose stamp is unchanged and older than the recording.
  const bool hashes_match = previous && (content_hashes == ContentHashes::Skip || previous->hash_kind == content_hashes);
  bool all_recorded = previous != nullptr;
  for (WalkedFile& file : files) {
    const ManifestFile* recorded = previous ? previous->find(file.relative) : nullptr;
    if (recorded && recorded->stamp && *recorded->stamp == file.stamp &&
        file.stamp.mtime_ns < previous->recorded_at_ns - kRacyWindowNs) {
      file.recorded = recorded;
    } else {
      all_recorded = false;
    }
  }
  if (!hashes_match) {
    for (WalkedFile& file : files) file.recorded = nullptr;
  }

  auto keep = [&](WalkedFile& file, std::string hash) {
    if (content_hashes != ContentHashes::Skip) result.content_hashes[file.relative] = hash;
    result.entries.push_back({file.relative, file.stamp, std::move(hash)});
    result.files.push_back(std::move(file.relative));
  };

  if (all_recorded && previous->digest && previous->order_hash == result.order_hash &&
      files.size() == previous->files.size()) {
    result.digest = *previous->digest;
    for (WalkedFile& file : files) keep(file, hashes_match ? file.recorded->hash : std::string());
    return result;
  }

  Sha256 digest;
  ReadAhead reader(files, content_hashes);
  for (std::size_t i = 0; i < files.size(); ++i) {
    WalkedFile& file = files[i];
    ReadSlot slot = reader.take(i);
    digest.update(file.relative);
    std::string hash;
    bool read_ok = false;
    if (slot.stream) {
      std::optional<ContentHasher> own;
      if (content_hashes != ContentHashes::Skip && !file.recorded) own.emplace(content_hashes);
      bool opened = false;
      read_ok = stream_file(file.full, digest, own ? &*own : nullptr, opened);
      if (read_ok && own) hash = own->finish();
    } else if (slot.opened) {
      digest.update(slot.bytes);
      read_ok = slot.read_ok;
      hash = std::move(slot.hash);
    }
    if (!read_ok) continue;
    ++result.files_read;
    if (file.recorded) hash = file.recorded->hash;
    keep(file, std::move(hash));
  }
  result.digest = digest.hex_digest();
  return result;
}

}  // namespace lf
