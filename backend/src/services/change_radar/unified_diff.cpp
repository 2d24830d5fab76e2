/*
 * Turns git's diff text into changed files, hunks with new-side line ranges, and section headings.
 * One pass over the lines keeps a current file, range and text buffer; a file or hunk header first
 * stores the hunk gathered so far and then starts afresh. The helpers undo git's name quoting and
 * read the range tokens.
 */
#include "services/change_radar/unified_diff.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/text.h"

namespace lf {

namespace {

constexpr std::string_view kFileHeader = "diff --git ";
constexpr std::string_view kHunkHeader = "@@ ";
constexpr std::size_t kHunkTextLimit = 2000;

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Reads a quoted name starting at text[0] == '"'; `consumed` receives its length with both quotes.
std::optional<std::string> read_quoted(std::string_view text, std::size_t& consumed) {
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      consumed = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // Stepping onto the escaped character may run off the end; a name that stops at a backslash is
    // broken.
    if (++i == text.size()) return std::nullopt;
    switch (char escaped = text[i]) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default:
        // An octal escape needs exactly three digits, so both following characters must exist
        // before they are read.
        if (i + 2 >= text.size() || !is_octal(escaped) || !is_octal(text[i + 1]) || !is_octal(text[i + 2])) {
          return std::nullopt;
        }
        // Each escape gives one byte, not one character: \344 is 3*64 + 4*8 + 4 = 228, and a UTF-8
        // character takes several escapes in a row.
        out += static_cast<char>(((escaped - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0'));
        i += 2;
    }
  }
  return std::nullopt;
}

std::string as_forward_slashes(std::string_view path) { return replace_all(path, "\\", "/"); }

// Accepts the text only when all of it is a number that fits; "4x" or an overflow yields the
// fallback, or 0 without one, and sets `read` to false.
std::uint32_t read_u32_or(std::string_view text, std::optional<std::uint32_t> fallback, bool& read) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  read = error == std::errc() && end == text.data() + text.size() && !text.empty();
  return read ? value : fallback.value_or(0);
}

// Sets the new-side range from a token such as "+40,7", "+3" or "+0,0".
void read_new_range(std::string_view token, std::uint32_t& start, std::uint32_t& end) {
  // The caller has checked that the token begins with "+", so there is a character to remove.
  token.remove_prefix(1);
  std::size_t comma = token.find(',');
  bool read = false;
  start = read_u32_or(token.substr(0, comma), 1, read);
  std::uint32_t count = 0;
  bool has_count = false;
  if (comma != std::string_view::npos) count = read_u32_or(token.substr(comma + 1), std::nullopt, has_count);
  // A missing count means one line, so "+3" gives 3 to 3. A zero count also collapses onto the
  // start: "+12,0" gives 12 to 12, while "+0,0" leaves the end at 0, which the parser takes as no
  // hunk.
  if (!has_count || count == 0) {
    end = start;
    return;
  }
  // "+40,7" ends at 40 + 7 - 1 = 46. The sum is made in 64 bits and capped, so a huge count cannot
  // wrap to a line before the start.
  std::uint64_t last = static_cast<std::uint64_t>(start) + count - 1;
  end = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, std::numeric_limits<std::uint32_t>::max()));
}

// The pieces are views into `text` and must not outlive it. The separator must not be empty, or
// the search would stay at the same position forever.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t token_start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    // Decoding moves `pos` past the character, so its first byte is remembered here to mark where
    // a token starts or stops.
    std::size_t before = pos;
    if (!is_unicode_white_space(next_code_point(text, pos))) {
      if (token_start == std::string_view::npos) token_start = before;
    } else if (token_start != std::string_view::npos) {
      tokens.push_back(text.substr(token_start, before - token_start));
      token_start = std::string_view::npos;
    }
  }
  if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
  return tokens;
}

}  // namespace

std::optional<std::string> unquote_git_path(std::string_view written) {
  if (written.empty() || written.front() != '"') return std::string(written);
  std::size_t consumed = 0;
  std::optional<std::string> name = read_quoted(written, consumed);
  // Anything after the closing quote makes the name broken.
  if (!name || consumed != written.size()) return std::nullopt;
  return name;
}

std::optional<std::string> diff_header_path(std::string_view line) {
  if (!line.starts_with(kFileHeader)) return std::nullopt;
  std::string_view rest = line.substr(kFileHeader.size());
  // An unquoted header has no clear boundary, since a name may contain " b/". Two equal names of n
  // bytes make the rest 2n + 5 bytes long, which locates the middle: "a/x b/y b/x b/y" has 15
  // bytes, so n is 5 and the name is "x b/y".
  std::string_view new_side;
  if (rest.starts_with('"')) {
    // A quoted old side: the new side follows it after one blank.
    std::size_t consumed = 0;
    if (!read_quoted(rest, consumed) || consumed >= rest.size() || rest[consumed] != ' ') return std::nullopt;
    new_side = rest.substr(consumed + 1);
  } else if (std::size_t quoted = rest.find(" \"b/"); quoted != std::string_view::npos) {
    // Skips the blank but keeps the quote, which tells the unquoting step that escapes follow.
    new_side = rest.substr(quoted + 1);
  } else if (rest.size() >= 5 && (rest.size() - 5) % 2 == 0 && rest.starts_with("a/") &&
             rest.substr(2, (rest.size() - 5) / 2) == rest.substr(rest.size() - (rest.size() - 5) / 2) &&
             rest.substr(2 + (rest.size() - 5) / 2, 3) == " b/") {
    // The same name on both sides, which may itself hold " b/".
    new_side = rest.substr(2 + (rest.size() - 5) / 2 + 1);
  } else if (std::size_t at = rest.find(" b/"); at != std::string_view::npos) {
    // The names differ, as in a rename, so the first " b/" is taken as the boundary: "a/old.c
    // b/new.c" gives "new.c".
    new_side = rest.substr(at + 1);
  } else {
    return std::nullopt;
  }
  std::optional<std::string> name = unquote_git_path(new_side);
  if (!name || !name->starts_with("b/")) return std::nullopt;
  return as_forward_slashes(std::string_view(*name).substr(2));
}

ParsedDiff parse_unified_diff(std::string_view diff_text) {
  ParsedDiff parsed;
  std::string current_file;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string buffer;
  auto close_hunk = [&] {
    // An end of 0 means that no hunk is open or that the new side is empty, as for a deleted file;
    // neither is stored.
    if (!current_file.empty() && end != 0) parsed.hunks.push_back({current_file, start, end, buffer});
  };

  for (std::string_view line : split_lines(diff_text)) {
    // Lines of content inside a hunk begin with a blank, "+" or "-", so source text that looks
    // like a header is not mistaken for one.
    if (line.starts_with(kFileHeader)) {
      close_hunk();
      buffer.clear();
      start = end = 0;
      if (std::optional<std::string> file = diff_header_path(line)) {
        current_file = std::move(*file);
        if (std::find(parsed.files.begin(), parsed.files.end(), current_file) == parsed.files.end()) {
          parsed.files.push_back(current_file);
        }
      }
      continue;
    }
    if (line.starts_with(kHunkHeader)) {
      close_hunk();
      buffer = std::string(line) + "\n";
      std::vector<std::string_view> pieces = split_at(line, "@@");
      if (pieces.size() <= 2) continue;
      std::string_view ranges = trim(pieces[1]);
      std::string_view heading = trim(pieces[2]);
      if (!heading.empty()) {
        parsed.symbols.push_back({current_file, std::string(heading), "modified", std::string(ranges)});
      }
      for (std::string_view token : split_white_space(ranges)) {
        if (token.starts_with('+')) read_new_range(token, start, end);
      }
      continue;
    }
    // The size is tested before the line is added, so lines stay whole and the text can pass the
    // limit: 1999 bytes plus a 300-byte line gives 2300.
    if (buffer.size() < kHunkTextLimit) {
      buffer += line;
      buffer += '\n';
    }
  }
  // No header follows the last hunk, so it has to be stored here.
  close_hunk();
  return parsed;
}

}  // namespace lf
