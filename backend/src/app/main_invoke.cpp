// lanternfly-invoke [--bridge-answer] [--announcements] NAME [JSON]: runs one command through the
// application's dispatcher and runtime, exactly as the page would send it. Prints the JSON answer
// (exit 0) or the error text (exit 1); with --bridge-answer, either one as the window's bridge hands
// it to the page ({"ok":false,"error":…,"kind":…}), so test transports see a failure's kind as the
// page does. With --announcements, what the command announces to the windows after a write goes to
// standard error, one {"event":…,"payload":…} line each, so test transports can deliver it.
// JSON given as "-" is read from standard input (arguments larger than one argv string allows, such
// as an export with its diagram images).

#include <algorithm>
#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/os_services.h"
#include "core/strict_json.h"

namespace {

// The reader's description without the text it quotes ("…; last read: '{"apiKey":"sk-…'"): the
// arguments may hold a key, which must not reach standard error. The fixed "; expected …" that may
// follow the quote stays.
std::string without_quoted_input(std::string description) {
  const std::string quote = "; last read: '";
  std::size_t at = description.find(quote);
  if (at == std::string::npos) return description;
  std::size_t expected = description.rfind("'; expected ");
  description.erase(at, expected == std::string::npos || expected < at + quote.size() ? std::string::npos
                                                                                        : expected + 1 - at);
  return description;
}

}  // namespace

int main(int argc, char** argv) {
  bool bridge_answer = false;
  bool announcements = false;
  while (argc > 1) {
    const std::string_view option = argv[1];
    if (option == "--bridge-answer") {
      bridge_answer = true;
    } else if (option == "--announcements") {
      announcements = true;
    } else {
      break;
    }
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: lanternfly-invoke [--bridge-answer] [--announcements] NAME [JSON-ARGUMENTS]\n");
    return 2;
  }
  std::string name = argv[1];
  lf::Json arguments = lf::Json::object();
  std::string text = "{}";
  if (argc == 3) {
    text = argv[2];
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    lf::JsonParseFailure failure;
    if (!lf::parse_json(text, arguments, &failure)) {
      std::fprintf(stderr, "arguments are not JSON: %s (line %zu col %zu)\n",
                   without_quoted_input(failure.description).c_str(), failure.line, failure.column);
      return 2;
    }
  }
  // The value keeps only the last of a key given twice; the text still shows both.
  const std::optional<lf::DuplicateKey> duplicate = lf::find_duplicate_key(text);

  int exit_code = 1;
  {
    lf::OsServices services;
    lf::Dispatcher dispatcher(services.context(), lf::all_command_bindings());
    if (announcements) {
      dispatcher.announce_writes_to([](const lf::WriteAnnouncement& announcement) {
        const lf::Json line{{"event", announcement.event}, {"payload", lf::write_announcement_payload(announcement)}};
        std::cerr << lf::dump_compact(line) << std::endl;
      });
    }
    std::promise<lf::CommandAnswer> answered;
    std::future<lf::CommandAnswer> answer = answered.get_future();
    lf::IncomingCommand command{name, std::move(arguments),
                                [&answered](lf::CommandAnswer reply) { answered.set_value(std::move(reply)); }};
    const std::vector<std::string> known = dispatcher.registered_names();
    if (duplicate && std::find(known.begin(), known.end(), name) != known.end()) {
      const std::string refusal = lf::duplicate_argument_text(name, *duplicate);
      if (bridge_answer) {
        std::cout << lf::dump_compact(lf::command_answer_json(lf::CommandAnswer::failure(lf::AppError::invalid_argument(refusal))))
                  << std::endl;
      } else {
        std::cout << refusal << std::endl;
      }
      return 1;
    }
    if (!dispatcher.invoke_handler(std::move(command))) {
      if (bridge_answer) {
        std::cout << lf::dump_compact(lf::Json{{"ok", false}, {"error", lf::command_not_found_text(name)}}) << std::endl;
      } else {
        std::cout << lf::command_not_found_text(name) << std::endl;
      }
      return 1;
    }
    lf::CommandAnswer reply = answer.get();
    if (bridge_answer) {
      std::cout << lf::dump_compact(lf::command_answer_json(reply)) << std::endl;
      exit_code = reply.ok ? 0 : 1;
    } else if (reply.ok) {
      std::cout << lf::dump_pretty(reply.value) << std::endl;
      exit_code = 0;
    } else {
      std::cout << (reply.value.is_string() ? reply.value.get<std::string>() : lf::dump_compact(reply.value))
                << std::endl;
    }
  }
  return exit_code;
}
