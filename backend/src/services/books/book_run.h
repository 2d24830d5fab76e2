#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_run.records.h"

namespace lf {

// Which books a writing run is alive for. A run records "generating" in the book's metadata, and a
// run that dies (a crash, a kill, a power cut) leaves it there: the status alone cannot tell a
// live run from a dead one. So the run also holds a lock on `.run.lock` in the book folder for as
// long as it lives. The lock belongs to this process's open file, so the kernel drops it with the
// process however it ends; a book "generating" whose lock nobody holds was left by a dead run.

inline constexpr const char* kRunLockFile = ".run.lock";

// Takes the book's run lock for this process and keeps it until `release_book_run` (taking it
// again is a no-op). A run of another process that holds it is refused: two runs would write
// the same chapters. The generation state's run phases take and drop it.
Status claim_book_run(const std::filesystem::path& book);

// Drops this process's run lock on the book, if it holds one.
void release_book_run(const std::filesystem::path& book);

// Whether a live process holds the book's run lock (none without the lock file), and whether that
// process is this one: the page that runs may have been reloaded, which ends its runs but not the
// process. Only book folders of the data directory are asked about, as for a claim.
Result<BookRunStatus> book_run_status(const std::filesystem::path& book);

}  // namespace lf
