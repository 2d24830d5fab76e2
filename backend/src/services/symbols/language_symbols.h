#pragma once

// Declarations read with the rules of the language a file is written in: C and C++, Go, Rust,
// TypeScript and JavaScript, Python. A line declares something only when it begins the way that
// language begins a declaration (after its modifiers), so calls, assignments, parameters and
// locals are never taken for one; a declaration ends where the language ends it (its body's
// closing brace at the same depth, its ";", the end of a complete line in Go and TypeScript, or
// its indented block in Python); members are looked for inside the blocks that hold them (classes,
// namespaces and modules, Rust impl and trait blocks, Go type groups), and bodies of functions are
// skipped.

#include <string_view>
#include <vector>

#include "services/symbols/source_lexing.h"
#include "services/symbols/symbol_extractor.records.h"

namespace lf {

struct CodeLines {
  std::vector<std::string_view> raw;   // as written
  std::vector<std::string_view> code;     // where declarations are recognised (LexedLine::code)
  std::vector<std::string_view> counted;  // where brackets and ";" end them (LexedLine::counted)
  std::vector<bool> continues;         // the line continues a statement begun above
};

std::vector<SourceSymbol> extract_language_symbols(const CodeLines& lines, SourceFamily family);

}  // namespace lf
