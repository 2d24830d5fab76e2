#include "commands/catalogue/services/book_export/book_export.h"
#include "services/book_export/download_file.h"
#include "services/book_export/epub_export.h"
#include "services/book_export/export_destination.h"
#include "services/book_export/export_input.h"
#include "services/pdf_print/pdf_export.h"
#include "services/settings/export_directory.h"

namespace lf {
namespace {

// The folder this export writes to: the one the page gave, else the configured export folder. A
// relative folder given is refused before anything is written, as the settings page refuses it.
template <typename Args>
Result<std::optional<std::string>> export_directory(CommandContext& context, const Args& args) {
  std::optional<std::string> chosen = chosen_export_directory(context.settings, args.custom_export_dir);
  if (chosen) TRY(require_absolute_directory(*chosen));
  return chosen;
}

template <typename Args>
const BookExportInput* input_of(const Args& args) {
  return args.export_input ? &*args.export_input : nullptr;
}

}  // namespace

// Commands of the book export. Like every body they run on the dispatcher's blocking pool; the EPUB
// export's declaration also names its answer when the body ends abnormally ("EPUB 导出任务失败：…").
// The PDF export prints the book to a file in the export folder (or the one given) and answers nothing.
void bind_export_commands(CommandBindings& bindings) {
  bindings.bind<cmd::ExportBookEpub>(
      [](CommandContext& context, const cmd::ExportBookEpub::Args& args) -> Result<cmd::ExportBookEpub::Answer> {
    TRY_ASSIGN(std::optional<std::string> directory, export_directory(context, args));
    return write_epub(args.book_path, directory, input_of(args));
  });

  bindings.bind<cmd::ExportBookPdf>(
      [](CommandContext& context, const cmd::ExportBookPdf::Args& args) -> Result<cmd::ExportBookPdf::Answer> {
    TRY_ASSIGN(std::optional<std::string> directory, export_directory(context, args));
    return export_book_pdf(args.book_path, directory, input_of(args));
  });

  // Files the page offers for download (notes, presentation scripts) land in the export folder
  // under a cleaned base name; the page is told the path, since a web view has no download bar.
  bindings.bind<cmd::SaveDownload>(
      [](CommandContext& context, const cmd::SaveDownload::Args& args) -> Result<SavedDownload> {
        std::optional<std::string> chosen =
            context.settings ? configured_export_directory(*context.settings) : std::nullopt;
        std::filesystem::path folder;
        if (chosen) {
          folder = *chosen;
        } else {
          TRY_ASSIGN(folder, exports_dir());
        }
        TRY_ASSIGN(std::filesystem::path written, save_download_file(folder, args.file_name, args.content));
        return SavedDownload{written.string()};
      });
}

}  // namespace lf
