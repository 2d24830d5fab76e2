/*
 * Finds citation markers in chapter text and turns them into a path with an ordered line range.
 * The scan locates an opening, cuts the text at the next closing bracket and passes the inside to
 * the marker reader, whose refusal does not stop the scan. The reader splits path from lines and
 * cleans each part separately.
 */
#include "services/facts/fact_markers.h"

#include <charconv>

#include "core/text.h"
#include "services/source/source_resolution.h"

namespace lf {

namespace {

// Must stay in upper case, because the comparison folds the text and not this prefix.
constexpr std::string_view kOpening = "[FACT:";

bool starts_with_ignoring_ascii_case(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::size_t find_opening(std::string_view text, std::size_t from) {
  // Moving on by one bracket finds the marker in "[[FACT:" at the second bracket.
  for (std::size_t at = text.find('[', from); at != std::string_view::npos; at = text.find('[', at + 1)) {
    if (starts_with_ignoring_ascii_case(text, at, kOpening)) return at;
  }
  return std::string_view::npos;
}

std::string_view without_leading_l(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && (text[count] == 'L' || text[count] == 'l')) ++count;
  return text.substr(count);
}

// Decimal digits with an optional leading "+", within the unsigned 32-bit range.
std::optional<std::uint32_t> read_line_number(std::string_view text) {
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number above 4294967295 is refused, not capped.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<FactMarker> read_fact_marker(std::string_view inner) {
  std::string_view spec = trim(inner);
  // A "#" wins over every ":", so "a:b.cpp#4" has the path part "a:b.cpp". Taking the last
  // separator leaves earlier ones in the path.
  std::size_t separator = spec.rfind('#');
  if (separator == std::string_view::npos) separator = spec.rfind(':');
  if (separator == std::string_view::npos) return std::nullopt;

  std::string path = normalize_written_path(spec.substr(0, separator));
  if (path.empty()) return std::nullopt;

  std::string_view lines = without_leading_l(trim(spec.substr(separator + 1)));
  // Without a dash both ends are the same text, so a single line becomes a range of one. "L10-L20"
  // arrives here as "10-L20", and the second "L" is removed after the split.
  std::string_view first = lines;
  std::string_view last = lines;
  if (std::size_t dash = lines.find('-'); dash != std::string_view::npos) {
    first = lines.substr(0, dash);
    last = trim(without_leading_l(trim(lines.substr(dash + 1))));
  }
  std::optional<std::uint32_t> start = read_line_number(trim(first));
  std::optional<std::uint32_t> end = read_line_number(trim(last));
  if (!start || !end) return std::nullopt;

  FactMarker marker;
  marker.path = std::move(path);
  // The opening is rebuilt in upper case whatever the chapter used, while the inner text keeps its
  // blanks.
  marker.raw = std::string(kOpening) + std::string(inner) + "]";
  marker.start_line = std::min(*start, *end);
  marker.end_line = std::max(*start, *end);
  return marker;
}

std::vector<FactMarker> parse_fact_markers(std::string_view markdown) {
  std::vector<FactMarker> markers;
  std::size_t from = 0;
  for (;;) {
    std::size_t opening = find_opening(markdown, from);
    if (opening == std::string_view::npos) break;
    std::size_t inner_start = opening + kOpening.size();
    std::size_t closing = markdown.find(']', inner_start);
    if (closing == std::string_view::npos) break;
    if (auto marker = read_fact_marker(markdown.substr(inner_start, closing - inner_start))) {
      markers.push_back(std::move(*marker));
    }
    // The scan resumes after the bracket even when the marker was refused, so a second opening
    // before that bracket is not tried by itself.
    from = closing + 1;
  }
  return markers;
}

}  // namespace lf
