/*
 * Passes named events to the listeners that pages have registered. Pages raise them with emit and
 * emit_to, and the back end raises them through ShellEvents; both routes end in deliver(), which
 * runs one script in the target window for each matching listener. Listeners are kept per window
 * label under ids the page chooses. The back end's route is connected on the first call of any
 * kind and cut in the destructor.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/facilities.h"
#include "platform/shell/shell_events.h"

namespace lf::shell {

namespace {

// Listeners registered by each window's page. A raised event is delivered to every listener of its
// name in the target windows; a page that goes away loses its listeners.
class EventFacility final : public Facility {
 public:
  explicit EventFacility(std::shared_ptr<ShellEvents> outside) : outside_(std::move(outside)) {}
  // The callback given to serve() captures this, so it must be withdrawn before the listeners are
  // destroyed.
  ~EventFacility() override {
    if (outside_) outside_->stop_serving();
  }

  std::string_view name() const override { return "event"; }

  void handle(ShellApp& app, ShellCall call) override {
    // Events from outside the pages matter only to listeners, and every listener arrives here first.
    if (outside_ && !serving_) {
      serving_ = true;
      outside_->serve([this, &app](const std::string& event, const Json& payload) {
        // A null payload is delivered as no payload, so the page's handler receives undefined.
        deliver_all(app, event, !payload.is_null(), payload.is_null() ? std::string() : dump_compact(payload));
      });
    }
    const Json& args = call.args;
    // This check stands before the dispatch, so unlisten needs an event name too, although it
    // removes by id alone.
    if (!args.contains("event") || !args["event"].is_string() || args["event"].get<std::string>().empty()) {
      return call.reply.fail("an event name is required");
    }
    const std::string event = args["event"].get<std::string>();
    if (call.operation == "listen") {
      // The page numbers its own listeners, so it holds the handler before any delivery can come.
      const std::optional<std::uint64_t> id = listener_id(args);
      if (!id) return call.reply.fail("a listener id (a positive integer) is required");
      auto& list = listeners_[call.label];
      // Registering an id again replaces its old entry: id 7 on "a" and then on "b" hears just
      // "b", and no listener gets an event twice.
      std::erase_if(list, [&](const Listener& listener) { return listener.id == *id; });
      list.push_back({*id, event});
      return call.reply.ok(Json(*id));
    }
    if (call.operation == "unlisten") {
      auto& list = listeners_[call.label];
      // A missing id becomes 0, which listener_id() refuses at registration, so nothing is removed
      // and the call still succeeds.
      const std::uint64_t id = args.value("id", std::uint64_t{0});
      std::erase_if(list, [&](const Listener& listener) { return listener.id == id; });
      return call.reply.ok();
    }
    const bool has_payload = args.contains("payload") && !args["payload"].is_null();
    const std::string payload = has_payload ? dump_compact(args["payload"]) : std::string();
    if (call.operation == "emit") {
      deliver_all(app, event, has_payload, payload);
      return call.reply.ok();
    }
    if (call.operation == "emit_to") {
      if (!args.contains("label") || !args["label"].is_string()) return call.reply.fail("a window label is required");
      // A label without a window or listeners is no error: deliver() drops the event and the page
      // is told ok.
      deliver(app, args["label"].get<std::string>(), event, has_payload, payload);
      return call.reply.ok();
    }
    call.reply.fail("plugin event has no command " + call.operation);
  }

  void page_gone(const std::string& label) override { listeners_.erase(label); }

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
  };

  void deliver_all(ShellApp& app, const std::string& event, bool has_payload, const std::string& payload) {
    for (const std::string& label : app.window_labels()) deliver(app, label, event, has_payload, payload);
  }

  void deliver(ShellApp& app, const std::string& label, const std::string& event, bool has_payload,
               const std::string& payload) {
    ShellWindow* window = app.find_window(label);
    auto found = listeners_.find(label);
    if (!window || found == listeners_.end()) return;
    const std::string event_text = dump_compact(Json(event));
    // The payload travels as JSON text inside a string literal and is parsed by the page.
    const std::string payload_text = has_payload ? dump_compact(Json(payload)) : std::string("undefined");
    for (const Listener& listener : found->second) {
      if (listener.event != event) continue;
      // The guard makes this a no-op in a page that has not defined the function. Event "saved"
      // with payload {"n":1} for listener 3 calls it with ("saved", 3, "{\"n\":1}").
      app.run_script(*window, "window.__LANTERNFLY_DELIVER__ && window.__LANTERNFLY_DELIVER__(" + event_text + ", " +
                                  std::to_string(listener.id) + ", " + payload_text + ");");
    }
  }

  static std::optional<std::uint64_t> listener_id(const Json& args) {
    auto found = args.find("id");
    // The unsigned test turns away negative numbers, fractions and strings, and zero is refused
    // separately.
    if (found == args.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() == 0) return std::nullopt;
    return found->get<std::uint64_t>();
  }

  // Keyed by window label; ids need to be unique only within one window.
  std::map<std::string, std::vector<Listener>> listeners_;
  std::shared_ptr<ShellEvents> outside_;
  bool serving_ = false;
};

}  // namespace

std::unique_ptr<Facility> make_event_facility(std::shared_ptr<ShellEvents> outside) {
  return std::make_unique<EventFacility>(std::move(outside));
}

}  // namespace lf::shell
