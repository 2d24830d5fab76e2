#include "services/book_export/zip_writer.h"

#include <ctime>

#include "services/book_export/zip_handles.h"

namespace lf {
namespace {

AppError failure(const std::string& what, const std::string& cause) {
  return AppError::message(what + ": " + cause);
}

}  // namespace

Result<std::string> build_zip_archive(const std::vector<ZipEntry>& entries) {
  ZipError error;
  ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, error.get()));
  if (!buffer) return failure("error writing zip file", error.text());
  // A second reference for the archive, so ours keeps the buffer alive after the archive is
  // closed; it is the archive's once the archive is open, and dropped here if it never opens.
  zip_source_keep(buffer.get());
  ZipSource archive_reference(buffer.get());
  ZipArchive archive(zip_open_from_source(archive_reference.get(), ZIP_TRUNCATE, error.get()));
  if (!archive) return failure("error writing zip file", error.text());
  (void)archive_reference.release();

  const std::time_t now = std::time(nullptr);
  for (const ZipEntry& entry : entries) {
    auto fail = [&] { return failure("could not create file '" + entry.name + "' in epub", zip_strerror(archive.get())); };
    // The entry's bytes are owned by the caller and outlive the archive's close.
    ZipSource source(zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0));
    if (!source) return fail();
    zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), source.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0) return fail();
    (void)source.release();  // the archive's now
    auto position = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), position, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive.get(), position, now, 0) != 0) {
      return fail();
    }
  }

  if (zip_close(archive.get()) != 0) return failure("error writing zip file", zip_strerror(archive.get()));
  (void)archive.release();  // closed and freed by zip_close

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
    return failure("error writing zip file", zip_error_strerror(zip_source_error(buffer.get())));
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
  zip_source_close(buffer.get());
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    return failure("error writing zip file", "the archive could not be read back");
  }
  return bytes;
}

}  // namespace lf
