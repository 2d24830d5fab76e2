#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/shell/embedded_assets.h"

namespace lf::shell {

struct PackageIdentity {
  std::string product_name = "Lanternfly";
  std::string version;  // the build's (package.json), set by build_compiled_context
  std::string identifier = "com.lanternfly.app";  // also the folder of the shell's own data
  std::string package_name = "lanternfly";
  std::string description = "Lanternfly - AI-driven source code book generator";
};

// A window the shell creates at start-up.
struct WindowConfig {
  std::string label;
  std::string page = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
};

// Everything the shell runs with, fixed when the application is built.
struct CompiledContext {
  PackageIdentity identity;
  std::vector<WindowConfig> windows;
  std::span<const EmbeddedAsset> assets;
  std::vector<std::string> script_hashes;  // hashes of inline scripts of the page (none today)
  std::string updater_endpoint;
};

// Assembles the context from the embedded front end. Runs once, before the shell starts.
CompiledContext build_compiled_context(std::span<const EmbeddedAsset> assets, std::vector<std::string> script_hashes);

}  // namespace lf::shell
