// Writes the page's command list (src/lib/backend/commandTable.generated.ts) from the command
// table this program is linked with, so the page's typed client and the dispatcher never disagree
// on a name or an argument key. Every build runs it with --check.
//
//   lanternfly-command-types [--check] <output file>
//
// Without --check the file is rewritten when it differs. With --check nothing is written and the
// exit status is 1 when the file is not current. 2 stands for bad usage or a file that cannot be
// read or written.

#include <cstdio>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "command_types.h"
#include "core/fs.h"

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: lanternfly-command-types [--check] <output file>\n");
    return 2;
  }
  const std::filesystem::path output = argv[argc - 1];
  const std::string text = lf::render_command_types(lf::command_table());
  lf::Result<std::string> current = lf::read_file_bytes(output);
  if (current && *current == text) return 0;
  if (check) {
    std::fprintf(stderr, "%s is out of date with the command table: run `npm run generate:commands`\n",
                 output.c_str());
    return 1;
  }
  lf::Status written = lf::write_file_atomic(output, text);
  if (!written) {
    std::fprintf(stderr, "cannot write %s: %s\n", output.c_str(), lf::app_error_display(written.error()).c_str());
    return 2;
  }
  return 0;
}
