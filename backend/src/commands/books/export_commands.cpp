#include "commands/command_api.h"
#include "services/book_export/download_file.h"
#include "services/book_export/epub_export.h"
#include "services/book_export/export_destination.h"
#include "services/book_export/export_input.h"
#include "services/pdf_print/pdf_export.h"
#include "services/settings/export_directory.h"

namespace lf {
namespace {

struct ExportArguments {
  std::filesystem::path book;
  std::optional<BookExportInput> input;
  std::optional<std::string> directory;
};

ExportArguments read_export_arguments(CommandContext& context, const CommandArgs& args) {
  ExportArguments arguments;
  arguments.book = args.get<std::string>("bookPath");
  arguments.input = args.get_optional<BookExportInput>("exportInput");
  arguments.directory = chosen_export_directory(context.settings, args.get_optional<std::string>("customExportDir"));
  return arguments;
}

const BookExportInput* input_of(const ExportArguments& arguments) {
  return arguments.input ? &*arguments.input : nullptr;
}

}  // namespace

// Commands of the book export. Like every body they run on the dispatcher's blocking pool; the EPUB
// export's table entry also names its answer when the body ends abnormally ("EPUB 导出任务失败：…").
// The PDF export prints the book to a file in the export folder (or the one given) and answers nothing.
void bind_export_commands(CommandBindings& bindings) {
  const std::vector<std::pair<std::string, RecordReader>> readers = {
      {"exportInput", record_reader(&read_book_export_input)}};

  bindings.bind(
      "export_book_epub_command",
      [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
        ExportArguments arguments = read_export_arguments(context, args);
        TRY_ASSIGN(ExportResult result, write_epub(arguments.book, arguments.directory, input_of(arguments)));
        return to_json(result);
      },
      readers);

  bindings.bind(
      "export_book_pdf_command",
      [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
        ExportArguments arguments = read_export_arguments(context, args);
        TRY(export_book_pdf(arguments.book, arguments.directory, input_of(arguments)));
        return no_result();
      },
      readers);

  // Files the page offers for download (notes, presentation scripts) land in the export folder
  // under a cleaned base name; the page is told the path, since a web view has no download bar.
  bindings.bind("save_download_command", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    std::optional<std::string> chosen = context.settings ? configured_export_directory(*context.settings) : std::nullopt;
    std::filesystem::path folder;
    if (chosen) {
      folder = *chosen;
    } else {
      TRY_ASSIGN(folder, exports_dir());
    }
    TRY_ASSIGN(std::filesystem::path written,
               save_download_file(folder, args.get<std::string>("fileName"), args.get<std::string>("content")));
    return to_json(SavedDownload{written.string()});
  });
}

}  // namespace lf
