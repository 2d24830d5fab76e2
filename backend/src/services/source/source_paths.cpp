/*
 * Answers whether a path lies in a source tree and what it is called there. Paths are split into
 * parts and compared part by part, so "/proj" does not contain "/project/a". The lexical test
 * normalizes both paths without touching the disk, while the test after links asks the file system
 * for both real locations; the two share the same part comparison.
 */
#include "services/source/source_paths.h"

#include <system_error>

#include "core/text.h"

namespace lf {

namespace fs = std::filesystem;

std::vector<fs::path> path_parts(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (part.empty()) continue;
    // A leading "." is kept, so "./src/a.cpp" is found below the root "." but "src/a.cpp" is not.
    if (part == "." && !parts.empty()) continue;
    parts.push_back(part);
  }
  return parts;
}

fs::path normalize_lexically(const fs::path& path) {
  std::vector<fs::path> kept;
  bool absolute = path.is_absolute();
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    if (part == "/") continue;
    if (part == "..") {
      // A ".." cancels a real part only. "a/../../b" becomes "../b", while in "/a/../../b" the
      // second ".." is dropped at the root and the result is "/b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(part);
  }
  fs::path result = absolute ? fs::path("/") : fs::path();
  for (const fs::path& part : kept) result /= part;
  // A path whose parts all cancel out, such as "a/..", becomes "." and not an empty path.
  if (result.empty()) result = ".";
  return result;
}

std::optional<std::vector<fs::path>> parts_below(const fs::path& path, const fs::path& root) {
  std::vector<fs::path> path_list = path_parts(path);
  std::vector<fs::path> root_list = path_parts(root);
  // Keeps the loop from reading past the shorter list. Equal paths pass and give an empty list,
  // which differs from nullopt.
  if (root_list.size() > path_list.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_list.size(); ++i) {
    if (path_list[i] != root_list[i]) return std::nullopt;
  }
  return std::vector<fs::path>(path_list.begin() + static_cast<std::ptrdiff_t>(root_list.size()), path_list.end());
}

bool lies_inside_lexically(const fs::path& path, const fs::path& root) {
  fs::path normal_root = normalize_lexically(root);
  fs::path normal_path = normalize_lexically(path);
  // Normalizing strips a leading "." from the path, so comparing parts with the root "." would
  // reject "src/a.cpp"; this case is decided separately.
  if (normal_root == ".") {
    // A relative root: every relative path that does not climb out of it lies inside.
    if (normal_path.is_absolute()) return false;
    return normal_path.empty() || *normal_path.begin() != "..";
  }
  return parts_below(normal_path, normal_root).has_value();
}

bool lies_inside_after_links(const fs::path& path, const fs::path& root) {
  std::error_code error;
  // canonical fails for a path that does not exist, so a missing root or file yields false.
  fs::path real_root = fs::canonical(root, error);
  if (error) return false;
  fs::path real_path = fs::canonical(path, error);
  if (error) return false;
  return parts_below(real_path, real_root).has_value();
}

std::string join_relative_parts(const std::vector<fs::path>& parts) {
  std::string text;
  for (const fs::path& part : parts) {
    if (!text.empty()) text.push_back('/');
    text += path_to_text(part);
  }
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

std::optional<std::string> relative_path_text(const fs::path& path, const fs::path& root) {
  auto parts = parts_below(path, root);
  if (!parts) return std::nullopt;
  return join_relative_parts(*parts);
}

}  // namespace lf
