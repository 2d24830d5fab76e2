/*
 * Sorts a chapter's fact markers into checked citations and refusals with a reason. Each marker
 * has its path resolved, its range snapped using the declarations extracted from that file, and
 * the result held against the line count.
 */
#include "services/facts/fact_validation.h"

#include "core/text.h"
#include "services/facts/fact_snapping.h"
#include "services/source/source_resolution.h"
#include "services/source/source_text.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

FactValidation validate_chapter_facts(const std::filesystem::path& source_folder, std::string_view markdown) {
  FactValidation validation;
  for (FactMarker& marker : parse_fact_markers(markdown)) {
    Result<ResolvedSourceFile> resolved = resolve_source_file(source_folder, marker.path);
    if (!resolved) {
      validation.invalid.push_back({std::move(marker), "文件不存在", "fileMissing", std::nullopt});
      continue;
    }
    std::string text = read_tree_text_file(source_folder, resolved->file).value_or(std::string());
    std::size_t total = count_lines(text);
    LineRange range = snap_fact_range(marker.start_line, marker.end_line, total, extract_file_symbols(resolved->file, text));
    // Snapping may return a reversed range or one past the end, so both are tested: in a 50-line
    // file, 70-80 stays out of range and is refused.
    if (range.start_line <= range.end_line && range.end_line <= total) {
      validation.valid.push_back({resolved->relative_path, range.start_line, range.end_line, marker.raw});
    } else {
      validation.invalid.push_back({std::move(marker), "行号超出范围 (文件共 " + std::to_string(total) + " 行)", "lineOutOfRange",
                                    static_cast<std::uint32_t>(total)});
    }
  }
  return validation;
}

}  // namespace lf
