/*
 * Finds the embedded asset for a request path, unpacks its Brotli data and picks a Content-Type
 * from a file extension. find_asset normalizes the path once and then compares a short list of
 * candidates with the table. expand_asset and mime_type_for do not depend on that lookup, and
 * nothing here keeps state between calls.
 */
#include "platform/shell/rules/asset_lookup.h"
#include "core/text.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace lf::shell {

namespace {

// The result points into the table's storage, so it is valid only as long as that array. With
// duplicate paths the first entry wins.
const EmbeddedAsset* find_exact(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const EmbeddedAsset& asset : table) {
    if (path == asset.path) return &asset;
  }
  return nullptr;
}

std::string normalized_request(std::string_view request_path) {
  std::string path(request_path);
  // Cuts at whichever mark comes first: "/a.js?v=1#top" becomes "/a.js".
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // "/" and "/docs/" look up their index page through the "/index.html" step.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view request_path) {
  const std::string path = normalized_request(request_path);
  // The root needs an empty base, or its index candidate would be "//index.html". For "/docs/" the
  // candidates are "/docs", "/docs.html" and "/docs/index.html".
  const std::string base = path == "/" ? std::string() : path;
  for (const std::string& candidate : {path, base + ".html", base + "/index.html"}) {
    if (const EmbeddedAsset* asset = find_exact(table, candidate)) return asset;
  }
  return find_exact(table, "/index.html");
}

Result<std::string> expand_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t size = asset.size;
  BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed_size, asset.data, &size, reinterpret_cast<std::uint8_t*>(out.data()));
  // A shorter result is refused too, since the buffer would otherwise keep trailing zero bytes.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) {
    return AppError::io("embedded asset " + std::string(asset.path) + " cannot be expanded");
  }
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".md", "text/markdown; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // Only the last segment counts, so the dot in "/v1.2/readme" is not taken for an extension.
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = to_lower_ascii(name.substr(dot));
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace lf::shell
