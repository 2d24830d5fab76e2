#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/result.h"

namespace lf {

namespace fs = std::filesystem;

// The whole content of a regular file as bytes, links followed. A folder, pipe, socket or device
// is refused without being waited on (a pipe named like a book's, a setting's or a source file
// would otherwise block the reader forever). Failures are the `Io` kind of AppError.
Result<std::string> read_file_bytes(const fs::path& path);

// The same refusals, but the content is handed to `consume` one block at a time (each at most
// `buffer.size()` bytes, read into `buffer`), so that a caller that only tallies bytes holds no
// more than one block however large the file has grown.
Status read_file_blocks(const fs::path& path, std::span<char> buffer,
                        const std::function<void(std::string_view)>& consume);

// Opens a lock file with `access` (O_RDONLY, or O_RDWR with O_CREAT to create it 0600), never
// following a link and never waiting on what is not a regular file: a link, folder, pipe, socket or
// device in its place is refused by its kind and name ("Refusing to use a pipe as {role}: {path}"),
// so a pipe left where a lock belongs cannot hold its reader forever. A missing file without
// O_CREAT is the `Io` error of ENOENT.
Result<FileDescriptor> open_lock_file(const fs::path& path, int access, std::string_view role);

// The one way the back end writes a file: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file is renamed over the target. A crash or a full disk
// leaves either the old file or the new one, never a truncated mix. The folder must exist.
Status write_file_atomic(const fs::path& path, std::string_view bytes);
// The same, except that a regular file (not a link) already holding exactly `bytes` is left as it is:
// rewriting derived files that did not change would cost a flush to the disk each.
Status write_file_atomic_unless_same(const fs::path& path, std::string_view bytes);

// The same, for the file `relative` (plain names, no "." or "..") below the folder `root`: missing
// folders on the way are created, and no link below `root` is followed. A link in place of a
// folder on the way is refused ("Refusing to write through a symbolic link: {path}") and nothing
// is written; a link at the file's own name is replaced by the file. `root` itself is taken as it is.
Status write_file_atomic_beneath(const fs::path& root, const fs::path& relative, std::string_view bytes);

// Copy one file through `write_file_atomic`, keeping the source's permission bits; follows links.
Status copy_file_atomic(const fs::path& from, const fs::path& to);

// Create a folder with all missing parents (0777 before the umask); an existing folder is fine.
Status create_dir_all(const fs::path& path);

// True when the status of the path can be read (following links), whatever it is.
bool status_readable(const fs::path& path);

bool regular_file_exists(const fs::path& path);  // following links
bool directory_exists(const fs::path& path);     // following links

}  // namespace lf
