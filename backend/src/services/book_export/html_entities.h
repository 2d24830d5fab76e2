#pragma once

#include <optional>
#include <string_view>

namespace lf {

// The character a named HTML entity ("nbsp" for "&nbsp;") stands for; nothing for an unknown name.
std::optional<char32_t> named_html_entity(std::string_view name);

}  // namespace lf
