#pragma once

// Checking a freshly written chapter's fact markers against the source tree before it is saved.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "services/facts/fact_markers.h"

namespace lf {

// Every marker of the chapter, in order, resolved inside the source tree (with the search by file
// name), its range snapped onto a nearby declaration and checked against the file's length. A
// marker whose file is missing, ambiguous or outside the tree is invalid with "文件不存在"; one whose
// range lies beyond the file with "行号超出范围 (文件共 {n} 行)"; each with its reason code, which the
// page words the reason from. An unreadable file counts as empty.
// Never fails; each marker is checked on its own, even when it repeats.
FactValidation validate_chapter_facts(const std::filesystem::path& source_folder, std::string_view markdown);

}  // namespace lf
