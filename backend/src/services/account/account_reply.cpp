/*
 * Turns the raw bytes of an HTTP reply into a JSON value or an error. read_api_response narrows
 * the status, decode_reply_text chooses an encoding and makes UTF-8 text of the body, and
 * api_error_message parses that text and lets the status decide between value and error. The
 * encoding comes from a byte-order mark, else from the charset parameter by way of the label
 * table, else it is UTF-8, so an unreadable header or an unknown label changes the decoding but
 * does not fail the call. No state is kept between calls.
 */
#include "services/account/account_reply.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <utility>

#include "core/text.h"
#include "services/account/account_reply.records.h"

namespace lf {

namespace {

// WHATWG encoding labels (lower case) and the ICU converter that decodes each encoding. The empty
// converter name stands for the encodings handled here directly.
struct EncodingLabel {
  // Compared with a trimmed, lower-cased key, so an entry with an upper-case letter in it would
  // never match.
  std::string_view label;
  // Either a name for ucnv_open or one of the three constants below, which decode_with tests for
  // before it turns to ICU.
  std::string_view converter;
};

constexpr std::string_view kUtf8 = "";
// A body under this name is not decoded at all: decode_with gives one U+FFFD for the whole of it.
constexpr std::string_view kReplacement = "replacement";
// Decoded by decode_user_defined, without an ICU converter.
constexpr std::string_view kUserDefined = "x-user-defined";

// Searched from the front, and the first match wins. Some labels lead to a wider encoding than the
// one they name: "latin1" and "us-ascii" go to windows-1252, "iso-8859-9" to windows-1254. A byte
// such as 0x93 in a reply marked latin1 therefore becomes a curly quote, not a control character.
constexpr EncodingLabel kEncodingLabels[] = {
    {"unicode-1-1-utf-8", kUtf8}, {"unicode11utf8", kUtf8}, {"unicode20utf8", kUtf8}, {"utf-8", kUtf8},
    {"utf8", kUtf8}, {"x-unicode20utf8", kUtf8},
    {"866", "ibm-866"}, {"cp866", "ibm-866"}, {"csibm866", "ibm-866"}, {"ibm866", "ibm-866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"}, {"iso-8859-8-i", "ISO-8859-8"}, {"logical", "ISO-8859-8"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    // The GBK decoder of the standard is the gb18030 decoder.
    {"chinese", "GB18030"}, {"csgb2312", "GB18030"}, {"csiso58gb231280", "GB18030"}, {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"}, {"gb_2312-80", "GB18030"}, {"gbk", "GB18030"}, {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"}, {"gb18030", "GB18030"},
    {"big5", "Big5-HKSCS"}, {"big5-hkscs", "Big5-HKSCS"}, {"cn-big5", "Big5-HKSCS"}, {"csbig5", "Big5-HKSCS"},
    {"x-x-big5", "Big5-HKSCS"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "windows-31j"}, {"ms932", "windows-31j"}, {"ms_kanji", "windows-31j"},
    {"shift-jis", "windows-31j"}, {"shift_jis", "windows-31j"}, {"sjis", "windows-31j"},
    {"windows-31j", "windows-31j"}, {"x-sjis", "windows-31j"},
    {"cseuckr", "windows-949"}, {"csksc56011987", "windows-949"}, {"euc-kr", "windows-949"},
    {"iso-ir-149", "windows-949"}, {"korean", "windows-949"}, {"ks_c_5601-1987", "windows-949"},
    {"ks_c_5601-1989", "windows-949"}, {"ksc5601", "windows-949"}, {"ksc_5601", "windows-949"},
    {"windows-949", "windows-949"},
    {"csiso2022kr", kReplacement}, {"hz-gb-2312", kReplacement}, {"iso-2022-cn", kReplacement},
    {"iso-2022-cn-ext", kReplacement}, {"iso-2022-kr", kReplacement}, {"replacement", kReplacement},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"x-user-defined", kUserDefined},
};

// A fixed set that does not depend on the locale; the vertical tab is not in it, unlike with
// std::isspace.
bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the caller's text and must not outlive it. Text of nothing but white
// space gives an empty view.
std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}


// The result points into the static table, so it stays valid after the label is gone. " Latin1 "
// is trimmed and lower-cased to "latin1" and gives "windows-1252". An unknown label gives no
// value, which is different from the found entry for UTF-8.
std::optional<std::string_view> converter_for_label(std::string_view label) {
  std::string key = to_lower_ascii(trim_ascii(label));
  for (const EncodingLabel& entry : kEncodingLabels) {
    if (entry.label == key) return entry.converter;
  }
  return std::nullopt;
}

bool is_token_char(char c) {
  // Bytes from 0x80 up fail here whether char is signed or not: as negative numbers they fall
  // under the first test, as large ones under the second.
  if (c <= 0x20 || c >= 0x7F) return false;
  // The separators of header syntax. Since ';', '=' and '/' are among them, a piece that was cut
  // at the wrong place fails as a token.
  return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

bool is_token(std::string_view text) {
  // Without this an empty name or value, as in "; =x" or "charset=", would pass, because the loop
  // would find nothing to object to.
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// The charset parameter of a Content-Type value that is visible ASCII and a well-formed media
// type ("type/subtype" and ";"-separated name=value parameters, values possibly quoted).
std::optional<std::string> charset_parameter(std::string_view content_type) {
  // One control character other than a tab, or one byte outside ASCII, voids the whole value, and
  // decode_reply_text then stays with UTF-8.
  for (char c : content_type) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  std::size_t semicolon = content_type.find(';');
  // With no semicolon the position is npos, and substr takes the whole value as the media type.
  std::string_view essence = trim_ascii(content_type.substr(0, semicolon));
  std::size_t slash = essence.find('/');
  // The npos test has to come first, since slash + 1 would wrap round to 0. A second slash, as in
  // "a/b/c", fails because is_token refuses '/'.
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) || !is_token(essence.substr(slash + 1))) {
    return std::nullopt;
  }
  std::optional<std::string> charset;
  // At the top of each round pos stands on a ';' or is npos, which ends the loop; both value
  // branches below restore this.
  std::size_t pos = semicolon;
  while (pos != std::string_view::npos) {
    ++pos;  // past ';'
    while (pos < content_type.size() && is_ascii_white_space(content_type[pos])) ++pos;
    // A semicolon with nothing after it, as in "text/html; ", ends the list without voiding it.
    if (pos >= content_type.size()) break;
    std::size_t equals = content_type.find('=', pos);
    // A parameter without '=' voids the whole value, even when a charset was read before it. In
    // "a; b; charset=x" the search finds the later '=', but the name is then "b; charset", which
    // is no token.
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = content_type.substr(pos, equals - pos);
    if (!is_token(name)) return std::nullopt;
    pos = equals + 1;
    std::string value;
    if (pos < content_type.size() && content_type[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < content_type.size()) {
        char c = content_type[pos++];
        // A backslash makes the next character literal, so an escaped quote joins the value
        // instead of closing it. A backslash that is the last byte is kept as it is, and the
        // string then counts as unclosed.
        if (c == '\\' && pos < content_type.size()) {
          value.push_back(content_type[pos++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value.push_back(c);
        }
      }
      if (!closed) return std::nullopt;
      while (pos < content_type.size() && is_ascii_white_space(content_type[pos])) ++pos;
      // Only white space may stand between the closing quote and the next semicolon;
      // "charset=\"gbk\"x" is refused.
      if (pos < content_type.size() && content_type[pos] != ';') return std::nullopt;
      if (pos >= content_type.size()) pos = std::string_view::npos;
    } else {
      std::size_t end = content_type.find(';', pos);
      // The view runs up to the next semicolon or to the end of the header; white space before the
      // semicolon is cut off next, as it would fail the token test.
      std::string_view raw = content_type.substr(pos, end == std::string_view::npos ? end : end - pos);
      while (!raw.empty() && is_ascii_white_space(raw.back())) raw.remove_suffix(1);
      if (!is_token(raw)) return std::nullopt;
      value = std::string(raw);
      pos = end;
    }
    // The first charset counts: "text/plain; charset=gbk; charset=utf-8" gives "gbk". The loop
    // still goes on to the end, so a malformed parameter further back voids the value all the
    // same.
    if (!charset && to_lower_ascii(name) == "charset") charset = std::move(value);
  }
  // Empty as well for a well-formed value without a charset; the caller treats that just like a
  // malformed one.
  return charset;
}

// Lets unique_ptr close the converter on every way out of decode_with_icu, the early returns
// included.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Gives no value when ICU cannot open the converter or reports a failed conversion, which leaves
// the fallback to decode_with.
std::optional<std::string> decode_with_icu(std::string_view bytes, std::string_view converter_name) {
  UErrorCode status = U_ZERO_ERROR;
  // The name is copied into a string because ucnv_open needs a terminating null, which a
  // string_view does not promise.
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(std::string(converter_name).c_str(), &status));
  if (U_FAILURE(status) || !converter) return std::nullopt;
  // The converter's substitute callback replaces malformed and unmapped sequences.
  icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), converter.get(), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Bytes below 0x80 stay ASCII, and the upper half moves into the private use area: 0x80 becomes
// U+F780 and 0xFF becomes 0xF780 + 0x7F = U+F7FF. No byte is malformed in this encoding.
std::string decode_user_defined(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    // Without the cast a signed char would make the upper half negative, and those bytes would
    // take the ASCII branch.
    auto value = static_cast<unsigned char>(byte);
    append_utf8(out, value < 0x80 ? value : 0xF780 + (value - 0x80));
  }
  return out;
}

// The names that are not meant for ICU are sorted out first; only the rest reach ucnv_open.
std::string decode_with(std::string_view bytes, std::string_view converter) {
  if (converter == kUtf8) return utf8_lossy(bytes);
  // A body that is not empty shrinks to a single U+FFFD, whatever its length.
  if (converter == kReplacement) return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  if (converter == kUserDefined) return decode_user_defined(bytes);
  if (auto text = decode_with_icu(bytes, converter)) return *text;
  // Reached when ICU could not do the conversion, so that the caller gets text in any case.
  return utf8_lossy(bytes);
}

}  // namespace

// The marks are tested before the header is looked at, so EF BB BF 7B 7D reads as "{}" even under
// charset=gbk. A body shorter than a mark needs no length check: substr returns what there is, and
// that does not compare equal.
std::string decode_reply_text(std::string_view body, std::string_view content_type) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return utf8_lossy(body.substr(3));
  // The mark is cut off before conversion and only picks the byte order: FF FE 41 00 gives "A", as
  // does FE FF 00 41 on the next line.
  if (body.substr(0, 2) == "\xFF\xFE") return decode_with(body.substr(2), "UTF-16LE");
  if (body.substr(0, 2) == "\xFE\xFF") return decode_with(body.substr(2), "UTF-16BE");
  std::string_view converter = kUtf8;
  if (!content_type.empty()) {
    if (std::optional<std::string> charset = charset_parameter(content_type)) {
      // An unknown label leaves UTF-8 in place instead of failing the reply.
      if (std::optional<std::string_view> found = converter_for_label(*charset)) converter = *found;
    }
  }
  return decode_with(body, converter);
}

// The status alone decides between value and error. The body "ok" with status 200 is a success
// holding {"error": "ok"}; with status 500 it is an error whose reason is "ok".
Result<Json> api_error_message(std::uint16_t status, std::string_view url, std::string_view body_text) {
  Json value;
  // Wrapping the text gives the steps below a JSON value to work on in either case.
  if (!parse_json(body_text, value)) value = Json{{"error", std::string(body_text)}};
  if (status >= 200 && status <= 299) return sort_keys(value);

  std::string reason;
  if (std::optional<std::string> error = read_account_service_reply(value).error) reason = std::string(trim(*error));
  // An absent or blank error member falls back to the whole body, so {"error": " "} is shown as it
  // came.
  if (reason.empty()) reason = std::string(trim(body_text));
  // The page words an empty reply itself; the service's own message travels as the cause.
  FailureFacts facts{.reason = reason.empty() ? "accountHttpEmpty" : "accountHttpStatus",
                     .address = std::string(url),
                     .status = status,
                     .cause = reason};
  // Has to follow the building of the facts: their cause stays empty for an empty reply, and only
  // the message text gets the placeholder.
  if (reason.empty()) reason = "空响应";
  // A 401 that survived the refresh, or a 403, means the session is gone or never held this right:
  // the page signs the account out.
  const AppError::Code code = status == 401 || status == 403 ? AppError::Code::Unauthorised : AppError::Code::Other;
  return AppError::message(code, "HTTP " + std::to_string(status) + " " + std::string(url) + "：" + reason)
      .with_facts(std::move(facts));
}

Result<Json> read_api_response(const HttpReply& reply, std::string_view url) {
  // A status that does not fit into 16 bits becomes 0 and so an error. A bare cast would wrap, and
  // 65736 would turn into 200 and pass as a success.
  auto status = static_cast<std::uint16_t>(reply.status < 0 || reply.status > 65535 ? 0 : reply.status);
  return api_error_message(status, url, decode_reply_text(reply.body, reply.content_type));
}

}  // namespace lf
