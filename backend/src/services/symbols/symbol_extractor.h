#pragma once

// Declarations in the text of one source file, found line by line without a grammar: functions,
// classes, structs, interfaces and traits, type aliases, enums and constants, each with the range
// of lines it covers. The base of citations, slices, the knowledge index and the code workspace.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/symbols/source_lexing.h"
#include "services/symbols/symbol_extractor.records.h"

namespace lf {

// SourceSymbol: symbol_extractor.records.json.

// Words never taken as a name (after leading "~" are removed): 73 keywords and built-in types.
bool is_symbol_keyword(std::string_view word);
std::size_t symbol_keyword_count();

// The symbols of one file's text, ordered by start line; no two share a start line. Never fails.
// Every line is read as code, strings and comments included.
std::vector<SourceSymbol> extract_symbols(std::string_view text);

// The same in a text of known syntax: lines and parts of lines inside strings and comments declare
// nothing and end no body; Python function bodies end by indentation alone; a type alias, constant
// or enum without a closing ";" ends before the next declaration.
std::vector<SourceSymbol> extract_symbols(std::string_view text, const SourceSyntax& syntax);

// Whether the file's language declares anything. Prose, data and configuration files (Markdown,
// reStructuredText, plain text, JSON, YAML, TOML, XML, CSV, INI, lock files) and extension-less
// documents named in capitals (README, COPYING, INSTALL) have no declarations, however a line of
// their text happens to look.
bool file_has_declarations(const std::filesystem::path& file);

// The symbols of a file: none when its language has no declarations, else `extract_symbols` with
// the syntax of its extension when it has a known one.
std::vector<SourceSymbol> extract_file_symbols(const std::filesystem::path& file, std::string_view text);

// Trim, then the longest leading run of ASCII letters, digits, "_", "$", ":" and "~"; none when empty.
std::optional<std::string> identifier_after_prefix(std::string_view text);

// Weight of the kind (1000 for type-like kinds, 500 for functions, 100 otherwise) plus the line
// span capped at 100.
std::uint32_t symbol_rank_score(const SourceSymbol& symbol);

// The symbols ordered by rank score, highest first; equal scores keep their list order.
std::vector<SourceSymbol> rank_symbols(std::vector<SourceSymbol> symbols);

}  // namespace lf
