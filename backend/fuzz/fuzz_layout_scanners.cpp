// The written-layout readers of the two large stored files (the knowledge index's stamps file and
// the source manifest): any bytes read without fault, and a text one of them takes is its own
// layout: the general reader of the same text gives the same record, and the record written again
// is taken back as it was (a whole number above the largest i64 is read wrapped, as the general
// reader's cast gives it, so it is written back as the negative number it became). Whatever read times a hand edit left, comparing stamps with them stays defined.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_stamp.h"
#include "core/json.h"
#include "services/fingerprint/source_manifest.records.h"
#include "services/knowledge/index_stamps.records.h"

namespace {

template <typename Record, typename Scan, typename Append, typename Read>
void check_layout(std::string_view text, Scan scan, Append append, Read read, const lf::Json* general) {
  Record scanned;
  if (!scan(text, scanned)) return;
  if (!general) __builtin_trap();  // the layout is JSON
  lf::Result<Record> read_back = read(*general);
  if (!read_back || !(*read_back == scanned)) __builtin_trap();
  std::string written;
  append(written, scanned);
  Record again;
  if (!scan(written, again) || !(again == scanned)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lf::Json value;
  const bool parsed = lf::parse_json(text, value, nullptr);
  check_layout<lf::IndexStamps>(text, &lf::scan_index_stamps_text, &lf::append_index_stamps_text, &lf::read_index_stamps,
                                parsed ? &value : nullptr);
  check_layout<lf::StoredManifest>(text, &lf::scan_stored_manifest_text, &lf::append_stored_manifest_text,
                                   &lf::read_stored_manifest, parsed ? &value : nullptr);

  // Stamps compared with the read times the files hold, as the index and the fingerprint compare them.
  lf::IndexStamps stamps;
  if (lf::scan_index_stamps_text(text, stamps)) {
    for (const lf::StampedFile& file : stamps.files) (void)lf::stamp_settled(file.stamp, stamps.built_at_ns);
  }
  lf::StoredManifest manifest;
  if (lf::scan_stored_manifest_text(text, manifest) && manifest.recorded_at_ns) {
    for (const lf::StoredManifestFile& file : manifest.files) {
      if (file.stamp) (void)lf::stamp_settled(*file.stamp, *manifest.recorded_at_ns);
    }
  }
  return 0;
}
