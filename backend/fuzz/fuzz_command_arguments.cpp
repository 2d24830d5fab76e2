// Every command's argument decoder over any payload: a JSON value (what the page sends) or raw
// bytes. No decoder faults, and each refusal is the "invalid args" text with its code, so a wrong
// shape never reaches a command's body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_catalogue.h"
#include "core/json.h"

namespace {

template <typename Tag>
void decode_with(const lf::CommandPayload& payload) {
  lf::Result<typename Tag::Args> args = Tag::decode(payload);
  if (args) return;
  const lf::AppError& refusal = args.error();
  if (refusal.code != lf::AppError::Code::InvalidArgument) __builtin_trap();
  if (refusal.detail.rfind("invalid args", 0) != 0) __builtin_trap();
}

template <typename... Tags>
void decode_all(lf::cmd::CommandList<Tags...>, const lf::CommandPayload& payload) {
  (decode_with<Tags>(payload), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lf::Json value;
  if (lf::parse_json(text, value, nullptr)) {
    decode_all(lf::cmd::AllCommands{}, lf::CommandPayload(std::move(value)));
  } else {
    decode_all(lf::cmd::AllCommands{}, lf::CommandPayload(std::string(text)));
  }
  return 0;
}
