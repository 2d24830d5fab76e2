#pragma once

// Reads a source tree once and describes it: counted files, lines per language, paths, entry
// files, core modules, the source hash and the descriptions of scan_descriptions.h.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "services/scanner/project_scan_result.h"

namespace lf {

struct ScanOptions {
  std::uint32_t most_files = 250000;  // meeting one more file stops the walk
  std::uint32_t most_paths = 25000;   // paths kept in `sourceFiles`
  // Threads that count lines while the walk goes on; 0 picks one per processor (at most 8).
  // The result never depends on it.
  unsigned counting_threads = 0;
};

// Blocking; reads the file system only. Fails with "Not a directory: <path>" when the source path
// is not a folder, and with the system's description of the error when a source file cannot be
// read while its lines are counted. Entries whose status cannot be read (a dangling link) are
// skipped; pipes, sockets and devices are counted but never opened, and neither is a file that
// lies outside the tree once links are followed.
Result<ProjectScanResult> scan_project(const std::string& source_path, const std::vector<std::string>& excluded_paths,
                                       const ScanOptions& options = {});

}  // namespace lf
