#include "platform/os/desktop_file_manager.h"

#include "core/process.h"

namespace lf {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  const std::string absolute = fs::absolute(path).lexically_normal().native();
  for (unsigned char c : absolute) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0x0F]);
    }
  }
  return uri;
}

namespace {

// xdg-open takes no "--": an absolute path keeps a name starting with "-" from reading as an option.
Status start_xdg_open(const fs::path& folder) {
  return spawn_detached({{"xdg-open", fs::absolute(folder).lexically_normal().string()}, std::nullopt, {}});
}

}  // namespace

Status DesktopFileManager::open_folder(const fs::path& folder) { return start_xdg_open(folder); }

Status DesktopFileManager::reveal_file(const fs::path& file) {
  // The URI is percent-encoded, so it holds no quote or backslash that could break the GVariant text.
  std::string items = "['" + file_uri(file) + "']";
  ProcessSpec show_items{{"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                          "--object-path", "/org/freedesktop/FileManager1", "--method",
                          "org.freedesktop.FileManager1.ShowItems", items, ""},
                         std::nullopt,
                         {}};
  fs::path folder = fs::absolute(file).parent_path();
  Status started = spawn_detached(show_items, [folder](int status) {
    if (status != 0) (void)start_xdg_open(folder);
  });
  return started ? started : start_xdg_open(folder);
}

}  // namespace lf
