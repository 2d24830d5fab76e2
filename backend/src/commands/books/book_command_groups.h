#pragma once

// Groups of book-store commands kept in their own files; `bind_book_commands` binds them.

#include "commands/command_api.h"

namespace lf {

// The shelf, book search, notes and their export, reading state, knowledge queries, four-layer
// explanations and the unified knowledge search.
void bind_book_reading_commands(CommandBindings& bindings);

}  // namespace lf
