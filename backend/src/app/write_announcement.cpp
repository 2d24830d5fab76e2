/*
 * Works out what windows are told after a write: the command's access picks the event, its table
 * entry and arguments fill the announcement, and the last function shapes that as JSON, with no
 * check here that the command succeeded.
 */
#include "app/write_announcement.h"

namespace lf {

std::optional<std::string_view> announced_event(Access access) {
  switch (access) {
    case Access::BookWrite:
    case Access::BooksWrite:
    case Access::DataWrite:
      return kBooksChangedEvent;
    case Access::SettingsWrite:
      return kSettingsChangedEvent;
    case Access::Free:
    case Access::SettingsRead:
    case Access::BookRead:
      return std::nullopt;
  }
  // Reached only by a value outside the cases above, which then announces nothing.
  return std::nullopt;
}

std::optional<WriteAnnouncement> announcement_after(const CommandSpec& spec,
                                                    const std::variant<Json, std::string>& payload) {
  std::optional<std::string_view> event = announced_event(spec.access);
  if (!event) return std::nullopt;
  WriteAnnouncement announcement{std::string(*event), std::string(spec.name), std::nullopt};
  // A bytes payload, a payload that is not an object or a `bookPath` that is not a string still
  // announces the event, only without a path.
  if (const Json* object = std::get_if<Json>(&payload); object && object->is_object()) {
    auto found = object->find("bookPath");
    if (found != object->end() && found->is_string()) announcement.book_path = found->get<std::string>();
  }
  return announcement;
}

Json write_announcement_payload(const WriteAnnouncement& announcement) {
  Json payload{{"command", announcement.command}};
  if (announcement.book_path) payload["bookPath"] = *announcement.book_path;
  return payload;
}

}  // namespace lf
