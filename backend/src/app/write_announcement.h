#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/command_table.h"
#include "core/json.h"

namespace lf {

// Windows cache what they read; a command that wrote what other commands read says so to every
// window once it has succeeded, so each drops the answers it touched instead of every page that
// writes having to remember to.
inline constexpr std::string_view kBooksChangedEvent = "lanternfly-books-changed";
inline constexpr std::string_view kSettingsChangedEvent = "lanternfly:settings-changed";

struct WriteAnnouncement {
  std::string event;                     // one of the two events above
  std::string command;                   // the command that wrote
  std::optional<std::string> book_path;  // its `bookPath` argument, when it names one
};

// The event a successful command of this access announces: book, book-set and data-directory
// writes announce changed books, settings writes changed settings; reads and free commands nothing.
std::optional<std::string_view> announced_event(Access access);

// What a successful command announces, from its table entry and its arguments; none for a reader.
std::optional<WriteAnnouncement> announcement_after(const CommandSpec& spec,
                                                    const std::variant<Json, std::string>& payload);

// The event's payload as the page reads it: {"command", "bookPath"?}.
Json write_announcement_payload(const WriteAnnouncement& announcement);

// Where announcements go: the window shell in the application; nowhere without windows.
using AnnounceWrite = std::function<void(const WriteAnnouncement&)>;

}  // namespace lf
