#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "services/book_export/export_input.h"

namespace lf {

// The PDF export: book folders, sections, the destination folder (created) and the print document
// are prepared, then the print step answers. On this platform the answer is always a failure:
// "PDF 导出失败：PDF 导出（HTML 打印）当前仅支持 Windows。", or the problem found on the way.
Status export_book_pdf(const std::filesystem::path& book, const std::optional<std::string>& directory,
                       const BookExportInput* input);

}  // namespace lf
