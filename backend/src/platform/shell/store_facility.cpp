#include <string>

#include "platform/shell/facilities.h"
#include "services/settings/key_value_store.h"

namespace lf::shell {

namespace {

// Stores live directly in the shell's data folder; a name that could reach elsewhere is refused.
Result<std::filesystem::path> store_file(const std::filesystem::path& folder, const Json& args) {
  if (!args.contains("file") || !args["file"].is_string()) return AppError::message("a store file name is required");
  const std::string name = args["file"].get<std::string>();
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return AppError::message("invalid store file name: " + name);
  }
  return folder / name;
}

class StoreFacility final : public Facility {
 public:
  explicit StoreFacility(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string_view name() const override { return "store"; }

  void handle(ShellApp&, ShellCall call) override {
    Result<std::filesystem::path> file = store_file(folder_, call.args);
    if (!file) return call.reply.fail(file.error().detail);
    Result<std::shared_ptr<KeyValueStore>> opened = shared_key_value_store(*file);
    if (!opened) return call.reply.fail(app_error_display(opened.error()));
    KeyValueStore& store = **opened;
    if (call.operation == "save") {
      Status saved = store.save();
      return saved ? call.reply.ok() : call.reply.fail(app_error_display(saved.error()));
    }
    if (!call.args.contains("key") || !call.args["key"].is_string()) return call.reply.fail("a store key is required");
    const std::string key = call.args["key"].get<std::string>();
    if (call.operation == "get") return call.reply.ok(store.get(key).value_or(Json(nullptr)));
    if (call.operation == "set") {
      store.set(key, call.args.contains("value") ? call.args["value"] : Json(nullptr));
      return call.reply.ok();
    }
    if (call.operation == "delete") return call.reply.ok(Json(store.remove(key)));
    call.reply.fail("plugin store has no command " + call.operation);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<Facility> make_store_facility(std::filesystem::path folder) {
  return std::make_unique<StoreFacility>(std::move(folder));
}

}  // namespace lf::shell
