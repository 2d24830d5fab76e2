/*
 * Answers a page's get, set, delete and save calls against key-value stores. The call's file
 * argument is checked first and then selects either the shared settings store or a store opened on
 * first use and kept in a map. One template runs the operation over whichever store was selected,
 * and failures go back to the page as text through the call's reply.
 */
#include <map>
#include <mutex>
#include <string>

#include "platform/shell/facilities.h"
#include "services/settings/key_value_store.h"
#include "services/settings/settings_store.h"

namespace lf::shell {

namespace {

// Stores live directly in the configuration folder; a name that could reach elsewhere is refused.
Result<std::string> store_name(const Json& args) {
  if (!args.contains("file") || !args["file"].is_string()) return AppError::message("a store file name is required");
  const std::string name = args["file"].get<std::string>();
  // The name must be a single path component: "a/b.json" and ".." are refused, while "..x" passes
  // because it still names an entry of the folder.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return AppError::message("invalid store file name: " + name);
  }
  return name;
}

// The operations the page needs, over either kind of store.
template <typename Store>
void run_operation(Store& store, ShellCall& call) {
  // Handled before the key check because saving concerns the whole store and needs no key.
  if (call.operation == "save") {
    Status saved = store.save();
    return saved ? call.reply.ok() : call.reply.fail(app_error_display(saved.error()));
  }
  if (!call.args.contains("key") || !call.args["key"].is_string()) return call.reply.fail("a store key is required");
  const std::string key = call.args["key"].get<std::string>();
  if (call.operation == "get") return call.reply.ok(store.get(key).value_or(Json(nullptr)));
  if (call.operation == "set") {
    Json value = call.args.contains("value") ? call.args["value"] : Json(nullptr);
    // The two store types differ here: a set that returns a Status has its failure reported,
    // otherwise there is no result to check. The decltype only inspects the type and stores
    // nothing.
    if constexpr (std::is_same_v<decltype(store.set(key, value)), Status>) {
      Status set = store.set(key, std::move(value));
      if (!set) return call.reply.fail(app_error_display(set.error()));
    } else {
      store.set(key, std::move(value));
    }
    return call.reply.ok();
  }
  if (call.operation == "delete") {
    // Read before the removal, since the answer tells whether the key existed; deleting an absent
    // key succeeds with false.
    const bool present = store.get(key).has_value();
    if constexpr (std::is_same_v<decltype(store.remove(key)), Status>) {
      Status removed = store.remove(key);
      if (!removed) return call.reply.fail(app_error_display(removed.error()));
    } else {
      store.remove(key);
    }
    return call.reply.ok(Json(present));
  }
  call.reply.fail("plugin store has no command " + call.operation);
}

class StoreFacility final : public Facility {
 public:
  StoreFacility(std::filesystem::path folder, SharedSettingsStore& settings)
      : folder_(std::move(folder)), settings_(settings) {}
  std::string_view name() const override { return "store"; }

  void handle(ShellApp&, ShellCall call) override {
    Result<std::string> name = store_name(call.args);
    if (!name) return call.reply.fail(name.error().detail);
    // "settings.json" is the back end's settings store itself (one copy in memory, secrets routed
    // to the credential store), never a second store over the same file.
    if (*name == "settings.json") {
      Result<SettingsStore*> settings = settings_.open();
      if (!settings) return call.reply.fail(app_error_display(settings.error()));
      return run_operation(**settings, call);
    }
    Result<KeyValueStore*> store = open(*name);
    if (!store) return call.reply.fail(app_error_display(store.error()));
    run_operation(**store, call);
  }

 private:
  Result<KeyValueStore*> open(const std::string& name) {
    if (auto found = stores_.find(name); found != stores_.end()) return found->second.get();
    // A failed open returns before the map changes, so the next call for this name tries again.
    TRY_ASSIGN(std::unique_ptr<KeyValueStore> store, KeyValueStore::open(folder_ / name, kSettingsAutoSaveDelay));
    // Entries are not erased, so the returned pointer stays valid as long as the facility.
    return stores_.emplace(name, std::move(store)).first->second.get();
  }

  std::filesystem::path folder_;
  SharedSettingsStore& settings_;
  std::map<std::string, std::unique_ptr<KeyValueStore>> stores_;
};

}  // namespace

std::unique_ptr<Facility> make_store_facility(std::filesystem::path folder, SharedSettingsStore& settings) {
  return std::make_unique<StoreFacility>(std::move(folder), settings);
}

}  // namespace lf::shell
