#include "services/source/source_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/fs.h"
#include "core/text.h"
#include "services/source/source_paths.h"

namespace lf {

namespace fs = std::filesystem;

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit_at = [&](std::size_t pos) -> char32_t {
    auto first = static_cast<unsigned char>(bytes[pos]);
    auto second = static_cast<unsigned char>(bytes[pos + 1]);
    return big_endian ? (char32_t(first) << 8 | second) : (char32_t(second) << 8 | first);
  };
  std::size_t pos = 0;
  while (pos + 1 < bytes.size()) {
    char32_t unit = unit_at(pos);
    pos += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (pos + 1 >= bytes.size()) {
        append_utf8(out, 0xFFFD);  // the input ends inside the pair: one fault, however many bytes remain
        return out;
      }
      {
        char32_t next = unit_at(pos);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
          pos += 2;
          continue;
        }
      }
      append_utf8(out, 0xFFFD);  // a lead surrogate without its trail; the next unit is read again
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
      continue;
    }
    append_utf8(out, unit);
  }
  if (pos < bytes.size()) append_utf8(out, 0xFFFD);  // an odd final byte
  return out;
}

namespace {

// Where the ICU converter differs from the web's gb18030 decoder. ICU takes the lone byte 0x80
// as malformed where the web decodes it to U+20AC. ICU decodes A3A0 to U+E5E5 and, before its
// GB18030-2022 update, 18 two-byte codes to private-use code points that the web decodes to
// standard characters (the vertical forms U+FE10–U+FE19 and the ideographs U+9FB4–U+9FBB). Each
// of those private-use code points comes from exactly one byte sequence in ICU, so replacing the
// code point is the same as replacing that sequence's mapping.
char16_t web_code_point(char16_t unit) {
  switch (unit) {
    case 0xE5E5: return 0x3000;
    case 0xE78D: return 0xFE10;
    case 0xE78E: return 0xFE12;
    case 0xE78F: return 0xFE11;
    case 0xE790: return 0xFE13;
    case 0xE791: return 0xFE14;
    case 0xE792: return 0xFE15;
    case 0xE793: return 0xFE16;
    case 0xE794: return 0xFE17;
    case 0xE795: return 0xFE18;
    case 0xE796: return 0xFE19;
    case 0xE81E: return 0x9FB4;
    case 0xE826: return 0x9FB5;
    case 0xE82B: return 0x9FB6;
    case 0xE82C: return 0x9FB7;
    case 0xE832: return 0x9FB8;
    case 0xE843: return 0x9FB9;
    case 0xE854: return 0x9FBA;
    case 0xE864: return 0x9FBB;
    default: return unit;
  }
}

// Replaces malformed input by U+FFFD and notes it; the lone byte 0x80 becomes U+20AC instead.
void gb18030_to_unicode_callback(const void* context, UConverterToUnicodeArgs* args, const char* units,
                                 int32_t length, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  if (length == 1 && static_cast<unsigned char>(units[0]) == 0x80) {
    const UChar euro = 0x20AC;
    ucnv_cbToUWriteUChars(args, &euro, 1, 0, error);
    return;
  }
  *static_cast<bool*>(const_cast<void*>(context)) = true;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

std::string utf16_units_to_utf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, web_code_point(static_cast<char16_t>(unit)));
    }
  }
  return out;
}

}  // namespace

std::string decode_gb18030(std::string_view bytes, bool* malformed) {
  bool faulty = false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("gb18030", &status), ucnv_close);
  if (U_FAILURE(status)) {
    // Without the converter nothing can be decoded as GB18030; report it as malformed so the
    // caller takes its UTF-8 fallback.
    if (malformed) *malformed = true;
    return utf8_lossy(bytes);
  }
  ucnv_setToUCallBack(converter.get(), gb18030_to_unicode_callback, &faulty, nullptr, nullptr, &status);
  std::u16string units(bytes.size() + 1, u'\0');  // gb18030 never yields more units than bytes
  UChar* target = reinterpret_cast<UChar*>(units.data());
  const char* source = bytes.data();
  ucnv_toUnicode(converter.get(), &target, target + units.size(), &source, bytes.data() + bytes.size(), nullptr,
                 true, &status);
  units.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(units.data())));
  if (U_FAILURE(status)) faulty = true;
  if (malformed) *malformed = faulty;
  return utf16_units_to_utf8(units);
}

namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The web's "decode": a byte-order mark at the start picks the decoder over the given one.
std::string decode_with_bom_sniffing(std::string_view bytes, bool big_endian) {
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (starts_with_bytes(bytes, "\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (starts_with_bytes(bytes, "\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  return decode_utf16(bytes, big_endian);
}

}  // namespace

std::string decode_source_bytes(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes);
  }
  if (starts_with_bytes(bytes, "\xFF\xFE")) return decode_with_bom_sniffing(bytes.substr(2), false);
  if (starts_with_bytes(bytes, "\xFE\xFF")) return decode_with_bom_sniffing(bytes.substr(2), true);
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) return utf8_lossy(bytes);
  bool malformed = false;
  std::string text = decode_gb18030(bytes, &malformed);
  if (!malformed) return text;
  return utf8_lossy(bytes);
}

Result<std::string> read_text_file(const fs::path& path) {
  TRY_ASSIGN(std::string bytes, read_file_bytes(path));
  return decode_source_bytes(bytes);
}

Result<std::string> read_tree_text_file(const fs::path& root, const fs::path& path) {
  if (!lies_inside_after_links(path, root)) {
    return AppError::invalid_argument("File is outside the source folder: " + path_to_text(path));
  }
  return read_text_file(path);
}

}  // namespace lf
