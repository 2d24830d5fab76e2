// Runs commands the way the application's own process does, for the pipeline benchmark
// (bench/pipeline/chapter_time.mjs): one long-lived process whose dispatcher and runtime serve every
// command, so what a process keeps between commands is kept here too.
// Reads one request a line on standard input, {"id": N, "command": NAME, "args": {...}}, and writes
// one line for each as it is answered: {"id": N, "answer": <the bridge's answer>}. Requests run
// concurrently in the dispatcher's order; the process leaves once standard input closes and every
// request has been answered.

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/dispatcher.h"
#include "app/os_services.h"

int main() {
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t pending = 0;
  // The answer is written as it is, not copied into a line object first: a book is a megabyte.
  auto write_line = [&](const lf::Json& id, const lf::Json& answer) {
    std::string line = "{\"id\":" + lf::dump_compact(id) + ",\"answer\":" + lf::dump_compact(answer) + "}";
    std::lock_guard<std::mutex> guard(mutex);
    std::cout << line << std::endl;
  };

  lf::OsServices services;
  lf::Dispatcher dispatcher(services.context(), lf::all_command_bindings());
  std::string text;
  while (std::getline(std::cin, text)) {
    lf::Json request;
    lf::JsonParseFailure failure;
    if (!lf::parse_json(text, request, &failure) || !request.is_object() || !request.contains("command")) {
      std::fprintf(stderr, "not a request: %s\n", text.substr(0, 200).c_str());
      return 2;
    }
    const lf::Json id = request.value("id", lf::Json());
    const std::string name = request["command"].get<std::string>();
    {
      std::lock_guard<std::mutex> guard(mutex);
      ++pending;
    }
    auto finish = [&, id](const lf::Json& answer) {
      write_line(id, answer);
      std::lock_guard<std::mutex> guard(mutex);
      --pending;
      answered.notify_all();
    };
    lf::IncomingCommand command{name, request.value("args", lf::Json::object()),
                                [finish](lf::CommandAnswer reply) { finish(lf::command_answer_json(std::move(reply))); }};
    if (!dispatcher.invoke_handler(std::move(command))) {
      finish({{"ok", false}, {"error", lf::command_not_found_text(name)}});
    }
  }
  std::unique_lock<std::mutex> lock(mutex);
  answered.wait(lock, [&] { return pending == 0; });
  return 0;
}
