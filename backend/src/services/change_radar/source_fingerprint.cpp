#include "services/change_radar/source_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/hash.h"
#include "core/text.h"
#include "services/source/ignore_rules.h"
#include "services/source/tree_walk.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;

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

// Opens a regular file without following a link in its last component; nothing for anything else.
std::optional<FileDescriptor> open_regular_file(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

// Feeds the file's bytes to the digest (and to its own hash when asked). False when a read failed;
// the bytes read before the failure have then already gone into the digest, which only a device
// error in mid-file can cause.
bool stream_file(int fd, std::vector<char>& buffer, Sha256& digest, Sha256* own) {
  for (;;) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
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

}  // namespace

SourceFingerprint fingerprint_source_tree(const fs::path& folder, ContentHashes content_hashes) {
  SourceFingerprint result;
  Sha256 digest;
  std::vector<char> buffer(kReadChunk);
  walk_tree(folder, WalkOrder::AsListed, [&](const WalkEntry& entry) {
    if (is_left_out(entry_name(entry.path), entry.is_folder)) return WalkStep::SkipFolder;
    if (entry.is_folder) return WalkStep::Continue;
    struct stat info {};
    if (::lstat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return WalkStep::Continue;

    std::string relative = entry.relative_parts.empty() ? path_to_text(entry.path) : relative_text(entry.relative_parts);
    digest.update(relative);
    std::optional<FileDescriptor> file = open_regular_file(entry.path);
    if (!file) return WalkStep::Continue;
    std::optional<Sha256> own;
    if (content_hashes == ContentHashes::Compute) own.emplace();
    if (!stream_file(file->get(), buffer, digest, own ? &*own : nullptr)) return WalkStep::Continue;
    if (own) result.content_hashes[relative] = own->hex_digest();
    result.files.push_back(std::move(relative));
    return WalkStep::Continue;
  });
  result.digest = digest.hex_digest();
  return result;
}

}  // namespace lf
