/*
 * Routes the project-map commands to services that load, build or save a map, without using the
 * command context. A map can be derived from a book, from a source folder or from a scan result
 * sent as an argument. Nothing is kept here between commands, so saving takes the whole map from
 * its caller.
 */
#include "commands/catalogue/services/project_map/project_map.h"
#include "services/project_map/map_from_book.h"
#include "services/project_map/map_from_scan.h"
#include "services/project_map/map_loading.h"
#include "services/scanner/project_scan_result.h"

namespace lf {

// Commands of the project map.
void bind_project_map_commands(CommandBindings& bindings) {
  bindings.bind<cmd::LoadProjectMap>([](CommandContext&, const cmd::LoadProjectMap::Args& args) {
    return load_book_project_map(args.book_path);
  });
  bindings.bind<cmd::RebuildProjectMap>([](CommandContext&, const cmd::RebuildProjectMap::Args& args) {
    return build_project_map_from_book(args.book_path);
  });
  bindings.bind<cmd::LoadProjectMapForSource>([](CommandContext&, const cmd::LoadProjectMapForSource::Args& args) {
    return load_project_map_for_source(args.source_path, args.book_path);
  });
  bindings.bind<cmd::BuildProjectMapFromScan>([](CommandContext&, const cmd::BuildProjectMapFromScan::Args& args) {
    // Works on the scan in the arguments, so no source path is needed; GenerateProjectMap below
    // takes a source path and exclusions instead.
    return build_project_map_from_scan(args.scan);
  });
  bindings.bind<cmd::GenerateProjectMap>([](CommandContext&, const cmd::GenerateProjectMap::Args& args) {
    return generate_project_map(args.source_path, args.excluded_paths.value_or(std::vector<std::string>{}));
  });
  bindings.bind<cmd::SaveProjectMap>([](CommandContext&, const cmd::SaveProjectMap::Args& args) {
    return save_project_map(args.source_path, args.book_path, args.map);
  });
}

}  // namespace lf
