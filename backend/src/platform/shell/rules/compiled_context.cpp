/*
 * Fills the context from the build's version macro, the caller's assets and script hashes, and
 * fixed settings for one main window.
 */
#include "platform/shell/rules/compiled_context.h"

#include <utility>

#ifndef LANTERNFLY_APP_VERSION
#error "LANTERNFLY_APP_VERSION is set by the build"
#endif

namespace lf::shell {

CompiledContext build_compiled_context(std::span<const EmbeddedAsset> assets, std::vector<std::string> script_hashes) {
  CompiledContext context;
  context.identity.version = LANTERNFLY_APP_VERSION;
  WindowConfig main_window;
  // A permission pattern and create_automation_view both use this exact label, so change them
  // together.
  main_window.label = "main";
  main_window.title = context.identity.product_name;
  main_window.width = 1280;
  main_window.height = 800;
  main_window.min_width = 960;
  main_window.min_height = 640;
  context.windows.push_back(std::move(main_window));
  // Copies only the span; the asset table must outlive the context.
  context.assets = assets;
  context.script_hashes = std::move(script_hashes);
  // Registered with the updater facility; nothing in the application calls it.
  context.updater_endpoint = "https://updates.lanternfly.app/v1/updater/check/{{target}}/{{arch}}/{{current_version}}";
  return context;
}

}  // namespace lf::shell
