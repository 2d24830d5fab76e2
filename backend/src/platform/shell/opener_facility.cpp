/*
 * Opens links, files and folders outside the application at a page's request. A link is handed to
 * the application's own open_url(), while a path must first pass check_openable_path() and is then
 * given to a detached xdg-open. A refusal or a failure at any step reaches the page as the error's
 * display text.
 */
#include <sys/stat.h>

#include <string>

#include "core/process.h"
#include "core/text.h"
#include "platform/shell/facilities.h"

namespace lf::shell {

namespace {

// Opening a program or a launcher file would run it; the page may only open documents and folders.
Status check_openable_path(const std::string& text) {
  const std::filesystem::path path(text);
  if (text.empty() || !path.is_absolute()) return AppError::message("the opener needs an absolute path: " + text);
  // stat() follows symbolic links, so the type and permission bits tested below are those of the
  // target.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return AppError::io_errno(errno);
  // Folders are accepted before the execute-bit test, because they normally carry those bits: a
  // folder with mode 0755 would fail it.
  if (S_ISDIR(info.st_mode)) return {};
  if (!S_ISREG(info.st_mode)) return AppError::message("the opener only opens files and folders: " + text);
  // One execute bit for anyone is enough to refuse: a file with mode 0755 is turned away, one with
  // 0644 goes on to the extension test.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || path.extension() == ".desktop") {
    return AppError::message("the opener does not start programs: " + text);
  }
  return {};
}

class OpenerFacility final : public Facility {
 public:
  std::string_view name() const override { return "opener"; }

  void handle(ShellApp& app, ShellCall call) override {
    const Json& args = call.args;
    if (call.operation == "open_url") {
      if (!args.contains("url") || !args["url"].is_string()) return call.reply.fail("open_url needs a url");
      Status opened = app.open_url(args["url"].get<std::string>());
      return opened ? call.reply.ok() : call.reply.fail(app_error_display(opened.error()));
    }
    if (call.operation == "open_path") {
      if (!args.contains("path") || !args["path"].is_string()) return call.reply.fail("open_path needs a path");
      const std::string path = args["path"].get<std::string>();
      Status openable = check_openable_path(path);
      if (!openable) return call.reply.fail(app_error_display(openable.error()));
      ProcessSpec spec;
      // The check above guarantees an absolute path, so this argument begins with a slash and
      // cannot be taken for an option.
      spec.argv = {"xdg-open", path};
      Status opened = spawn_detached(spec);
      return opened ? call.reply.ok() : call.reply.fail(app_error_display(opened.error()));
    }
    call.reply.fail("plugin opener has no command " + call.operation);
  }
};

}  // namespace

std::unique_ptr<Facility> make_opener_facility() { return std::make_unique<OpenerFacility>(); }

}  // namespace lf::shell
