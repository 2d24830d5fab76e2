// The page's command list as the build renders it from the command table, and the checked-in list
// against the real table.

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "command_types.h"
#include "support/test_support.h"

namespace lf {
namespace {

TEST(CommandTypesTest, RendersNamesInTableOrderAndEachArgumentObject) {
  const std::vector<CommandSpec> table = {
      {"get_things", Access::Free, {}, {}},
      {"save_thing", Access::BookWrite,
       {{"bookPath", ArgType::Text}, {"order", ArgType::U32}, {"done", ArgType::Boolean},
        {"tags", ArgType::TextList, true}, {"record", ArgType::Record, false, "ThingNote"},
        {"points", ArgType::Record, true, "ThingPoint[]"}},
       {}},
      {"count_things", Access::BookRead,
       {{"limit", ArgType::Unsigned, true}, {"since", ArgType::I64}, {"weight", ArgType::Number},
        {"filter", ArgType::Value}, {"note", ArgType::Text, true}, {"meta", ArgType::Value, false, "AnotherThing"}},
       "count failed: {}"},
  };
  EXPECT_EQ(render_command_types(table),
            "// Generated from the commands of the back end's *.records.json descriptions by\n"
            "// backend/tools/command_types.cpp; every back-end build checks it. Do not edit: change the\n"
            "// declaration and run `npm run generate:commands`.\n"
            "\n"
            "import type { AnotherThing, ThingNote, ThingPoint } from \"../../types/records.generated\";\n"
            "\n"
            "/** A command without arguments takes an empty object or nothing. */\n"
            "export type NoArgs = Record<string, never>;\n"
            "\n"
            "/** Every command the back end answers, in table order (grouped by the description declaring it). */\n"
            "export const COMMAND_NAMES = [\n"
            "  \"get_things\",\n"
            "  \"save_thing\",\n"
            "  \"count_things\",\n"
            "] as const;\n"
            "\n"
            "/** The arguments each command accepts; optional arguments may be absent, undefined or null. */\n"
            "export interface CommandArgMap {\n"
            "  get_things: NoArgs;\n"
            "  save_thing: { bookPath: string; order: number; done: boolean; tags?: string[] | null; record: ThingNote; "
            "points?: ThingPoint[] | null };\n"
            "  count_things: { limit?: number | null; since: number; weight: number; filter: unknown; note?: string | null; "
            "meta: AnotherThing };\n"
            "}\n");
}

// A renamed command or key, or a changed type, in the table without regenerating fails here (and
// the build's own check refuses it first).
TEST(CommandTypesTest, TheCheckedInListIsTheTablesRendering) {
  EXPECT_EQ(testing::read_text(LANTERNFLY_FRONT_END_COMMAND_LIST), render_command_types(command_table()))
      << "regenerate with `npm run generate:commands`";
}

}  // namespace
}  // namespace lf
