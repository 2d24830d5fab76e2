#include "services/book_export/zip_writer.h"

#include <zip.h>

#include <ctime>
#include <memory>

namespace lf {
namespace {

struct SourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using SourceHandle = std::unique_ptr<zip_source_t, SourceDeleter>;
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDeleter>;

std::string describe(zip_error_t* error) { return zip_error_strerror(error); }

AppError failure(const std::string& what, const std::string& cause) {
  return AppError::message(what + ": " + cause);
}

}  // namespace

Result<std::string> build_zip_archive(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  SourceHandle buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) {
    std::string cause = describe(&error);
    zip_error_fini(&error);
    return failure("error writing zip file", cause);
  }
  // The archive takes a reference of the buffer; ours keeps it alive after the archive is closed.
  zip_source_keep(buffer.get());
  ArchiveHandle archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(buffer.get());  // the reference the archive did not take
    std::string cause = describe(&error);
    zip_error_fini(&error);
    return failure("error writing zip file", cause);
  }
  zip_error_fini(&error);

  const std::time_t now = std::time(nullptr);
  for (const ZipEntry& entry : entries) {
    auto fail = [&] { return failure("could not create file '" + entry.name + "' in epub", zip_strerror(archive.get())); };
    // The entry's bytes are owned by the caller and outlive the archive's close.
    zip_source_t* source = zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
    if (!source) return fail();
    zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return fail();
    }
    auto position = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), position, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive.get(), position, now, 0) != 0) {
      return fail();
    }
  }

  if (zip_close(archive.get()) != 0) return failure("error writing zip file", zip_strerror(archive.get()));
  archive.release();  // closed and freed by zip_close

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
