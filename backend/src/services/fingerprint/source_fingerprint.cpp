#include "services/fingerprint/source_fingerprint.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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
// `size` is its size as the open file tells it.
std::optional<FileDescriptor> open_regular_file(const std::string& path, std::uint64_t& size) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // O_NONBLOCK only kept a FIFO swapped in after the walk from blocking the open; a regular file
  // reads the same either way, so it is left set.
  size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

// A file's bytes, in a buffer that is not cleared before it is read into.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// Reads to the end. A regular file reads short only at its end, so a short read that reaches the
// size the open file had ends the reading without another call; a file that grew since is read on.
// False when a read failed; the bytes before the failure stay in `out`.
bool read_all(int fd, FileBytes& out, std::uint64_t size) {
  std::size_t capacity = static_cast<std::size_t>(size) + 1;
  out.data = std::make_unique_for_overwrite<char[]>(capacity);
  out.size = 0;
  for (;;) {
    if (out.size == capacity) {
      std::size_t grown = capacity * 2 + kReadChunk;
      auto bigger = std::make_unique_for_overwrite<char[]>(grown);
      std::memcpy(bigger.get(), out.data.get(), out.size);
      out.data = std::move(bigger);
      capacity = grown;
    }
    const std::size_t asked = capacity - out.size;
    ssize_t count = ::read(fd, out.data.get() + out.size, asked);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    out.size += static_cast<std::size_t>(count);
    if (static_cast<std::size_t>(count) < asked && out.size >= size) return true;
  }
}

struct WalkedFile {
  std::string relative;
  std::string full;
  FileStamp stamp;
  const ManifestFile* recorded = nullptr;  // the previous manifest's entry when its stamp can be trusted
};

// One file's bytes as the read-ahead left them for the digest.
struct ReadSlot {
  bool ready = false;
  bool opened = false;
  bool read_ok = false;
  bool stream = false;  // too large to hold: the digest thread reads it itself
  FileBytes bytes;
  std::string hash;
};

// Reads files ahead of the digest on a few threads, handing them over strictly in walk order.
// Readers that ran a full window ahead sleep until the digest has taken half of it, so the hand-over
// costs a wake-up per half window rather than one per file.
class ReadAhead {
 public:
  ReadAhead(const std::vector<WalkedFile>& files, ContentHashes kind) : files_(files), kind_(kind), slots_(files.size()) {
    unsigned count = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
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
    const bool wake = sleeping_ > 0 && next_ <= consumed_ + kReadAheadFiles / 2 &&
                      in_flight_bytes_ <= kReadAheadBytes / 2;
    lock.unlock();
    if (wake) space_.notify_all();
    return slot;
  }

 private:
  std::uint64_t held_size(std::size_t index) const {
    return files_[index].stamp.size <= kWholeFileLimit ? files_[index].stamp.size : 0;
  }

  // Whether the next file may be read now: the window ahead of the digest has room for it.
  bool may_read_next() const {
    return next_ < consumed_ + kReadAheadFiles &&
           (in_flight_bytes_ == 0 || in_flight_bytes_ + held_size(next_) <= kReadAheadBytes);
  }

  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        while (!stopping_ && next_ < files_.size() && !may_read_next()) {
          ++sleeping_;
          space_.wait(lock);
          --sleeping_;
        }
        if (stopping_ || next_ >= files_.size()) return;
        index = next_++;
        in_flight_bytes_ += held_size(index);
      }
      ReadSlot slot;
      const WalkedFile& file = files_[index];
      std::uint64_t size = 0;
      if (file.stamp.size > kWholeFileLimit) {
        slot.stream = true;
      } else if (std::optional<FileDescriptor> fd = open_regular_file(file.full, size)) {
        slot.opened = true;
        slot.read_ok = read_all(fd->get(), slot.bytes, size);
        if (slot.read_ok && !file.recorded) slot.hash = whole_hash(kind_, slot.bytes.view());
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
  std::size_t sleeping_ = 0;
  std::uint64_t in_flight_bytes_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Streams a large file into the digest and its own hash. `opened` tells whether it could be opened.
bool stream_file(const std::string& path, Sha256& digest, ContentHasher* own, bool& opened) {
  std::uint64_t size = 0;
  std::optional<FileDescriptor> file = open_regular_file(path, size);
  opened = file.has_value();
  if (!file) return false;
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  for (;;) {
    ssize_t count = ::read(file->get(), buffer.get(), kReadChunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    std::string_view chunk(buffer.get(), static_cast<std::size_t>(count));
    digest.update(chunk);
    if (own) own->update(chunk);
  }
}

FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
          static_cast<std::uint64_t>(info.st_ino)};
}

// One entry of a listed folder: a folder to enter, or a regular file with its stamp.
struct ListedEntry {
  std::string name;
  bool is_folder = false;
  FileStamp stamp;
};

// The entries of one folder in the order the file system lists them, hidden and skipped ones left
// out. Regular files are stamped while the folder is open, with one lstat relative to it; links and
// other special files are dropped (the listing's own type tells them apart without a call).
std::vector<ListedEntry> list_folder(const std::string& folder) {
  std::vector<ListedEntry> entries;
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return entries;
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return entries;
  const int dir_fd = fd.release();  // closed with `dir`
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;  // ".", ".." and every hidden entry
    const unsigned char type = entry->d_type;
    if (type == DT_DIR) {
      if (!is_left_out(name, true)) entries.push_back({std::string(name), true, {}});
      continue;
    }
    if (type != DT_REG && type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished or unreadable
    if (S_ISDIR(info.st_mode)) {
      if (!is_left_out(name, true)) entries.push_back({std::string(name), true, {}});
    } else if (S_ISREG(info.st_mode)) {
      entries.push_back({std::string(name), false, stamp_of(info)});
    }
  }
  ::closedir(dir);
  return entries;
}

// "/" stands for the path separator in relative paths, whatever a name holds.
void append_part(std::string& relative, std::string_view name) {
  if (!relative.empty()) relative += '/';
  for (char c : name) relative += c == '\\' ? '/' : c;
}

// One folder of the tree as listed, with the folders below it in the order its listing met them.
struct FolderNode {
  std::string full;      // ends in "/"
  std::vector<ListedEntry> entries;
  std::vector<std::unique_ptr<FolderNode>> folders;  // one per folder entry, in entry order
};

// Lists every folder of the tree, a few folders at a time on several threads: stamping a large tree
// costs one system call per file, and the calls of different folders do not wait on each other.
class TreeLister {
 public:
  explicit TreeLister(FolderNode& root) { queue_.push_back(&root); }

  void run() {
    const unsigned most = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> helpers;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        if (busy_ == 0) break;
        more_.wait(lock);
        continue;
      }
      // Another thread joins once there is more than one folder waiting.
      if (queue_.size() > 1 && helpers.size() + 1 < most) helpers.emplace_back([this] { help(); });
      list_one(lock);
    }
    done_ = true;
    lock.unlock();
    more_.notify_all();
    for (std::thread& helper : helpers) helper.join();
  }

 private:
  void help() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (done_) return;
      if (queue_.empty()) {
        more_.wait(lock);
        continue;
      }
      list_one(lock);
    }
  }

  // Takes one waiting folder and lists it with the lock released.
  void list_one(std::unique_lock<std::mutex>& lock) {
    FolderNode* node = queue_.back();
    queue_.pop_back();
    ++busy_;
    lock.unlock();
    node->entries = list_folder(node->full);
    for (const ListedEntry& entry : node->entries) {
      if (!entry.is_folder) continue;
      auto child = std::make_unique<FolderNode>();
      child->full = node->full + entry.name + '/';
      node->folders.push_back(std::move(child));
    }
    lock.lock();
    --busy_;
    for (auto& child : node->folders) queue_.push_back(child.get());
    if (!node->folders.empty() || (queue_.empty() && busy_ == 0)) more_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable more_;
  std::vector<FolderNode*> queue_;
  std::size_t busy_ = 0;
  bool done_ = false;
};

// The regular files of the tree in walk order: depth first, each folder's entries in the order the
// file system lists them, a folder's contents right where the folder is met (the walk of
// `walk_tree` with its order). Links are never followed, except the root itself.
std::vector<WalkedFile> walk_files(const fs::path& root) {
  std::vector<WalkedFile> files;
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return files;
  const bool root_is_folder = S_ISDIR(info.st_mode);
  if (is_left_out(entry_name(root), root_is_folder)) return files;
  if (!root_is_folder) {
    if (::lstat(root.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files.push_back({path_to_text(root), root.native(), stamp_of(info), nullptr});
    }
    return files;
  }
  FolderNode tree;
  tree.full = root.native();
  if (tree.full.back() != '/') tree.full += '/';
  TreeLister(tree).run();

  struct Frame {
    FolderNode* node;
    std::string relative;  // the folder's relative path, "" for the root
    std::size_t next = 0;
    std::size_t next_folder = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({&tree, "", 0, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.node->entries.size()) {
      stack.pop_back();
      continue;
    }
    ListedEntry& entry = frame.node->entries[frame.next++];
    std::string relative = frame.relative;
    append_part(relative, entry.name);
    if (entry.is_folder) {
      FolderNode* child = frame.node->folders[frame.next_folder++].get();
      stack.push_back({child, std::move(relative), 0, 0});  // `frame` is stale now
    } else {
      files.push_back({std::move(relative), frame.node->full + entry.name, entry.stamp, nullptr});
    }
  }
  return files;
}

std::string order_hash_of(const std::vector<WalkedFile>& files) {
  XxhState state;
  for (const WalkedFile& file : files) XXH3_128bits_update(state.state, file.relative.data(), file.relative.size() + 1);
  return hex_of(XXH3_128bits_digest(state.state));
}

}  // namespace

std::vector<std::string> SourceFingerprint::files() const {
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const FingerprintFile& entry : entries) paths.push_back(entry.path);
  return paths;
}

std::map<std::string, std::string> SourceFingerprint::content_hashes() const {
  std::map<std::string, std::string> hashes;
  if (hash_kind == ContentHashes::Skip) return hashes;
  for (const FingerprintFile& entry : entries) hashes[entry.path] = entry.hash;
  return hashes;
}

std::string fast_content_hash(std::string_view bytes) { return hex_of(XXH3_128bits(bytes.data(), bytes.size())); }

SourceFingerprint fingerprint_source_tree(const fs::path& folder, ContentHashes content_hashes,
                                          const SourceManifest* previous) {
  return fingerprint_source_tree(folder, content_hashes, [previous] { return previous; });
}

SourceFingerprint fingerprint_source_tree(const fs::path& folder, ContentHashes content_hashes,
                                          const std::function<const SourceManifest*()>& previous_after_walk) {
  SourceFingerprint result;
  std::vector<WalkedFile> files = walk_files(folder);
  const SourceManifest* previous = previous_after_walk();
  result.order_hash = order_hash_of(files);
  result.hash_kind = content_hashes;

  // Recorded hashes are trusted for files whose stamp is unchanged and older than the recording.
  const bool hashes_match = previous && (content_hashes == ContentHashes::Skip || previous->hash_kind == content_hashes);
  bool all_recorded = previous != nullptr;
  for (WalkedFile& file : files) {
    const ManifestFile* recorded = previous ? previous->find(file.relative) : nullptr;
    if (recorded && recorded->stamp && *recorded->stamp == file.stamp &&
        stamp_settled(file.stamp, previous->recorded_at_ns)) {
      file.recorded = recorded;
    } else {
      all_recorded = false;
    }
  }
  if (!hashes_match) {
    for (WalkedFile& file : files) file.recorded = nullptr;
  }

  result.entries.reserve(files.size());
  auto keep = [&](WalkedFile& file, std::string hash) {
    result.entries.push_back({std::move(file.relative), file.stamp, std::move(hash)});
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
      digest.update(slot.bytes.view());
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
