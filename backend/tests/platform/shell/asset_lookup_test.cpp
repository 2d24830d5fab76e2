/*
 * Checks how a request path is matched to an embedded file, how a stored Brotli block is expanded
 * and how a path gets its MIME type. AssetTable compresses small texts and keeps them; entries()
 * hands out records that point into that storage, so the table has to outlive them. The lookup
 * tests compare paths and need no expansion, while the expansion test goes from bytes to block and
 * back.
 */
#include "platform/shell/rules/asset_lookup.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf::shell {
namespace {

// A small table built the way the build tool builds the real one.
class AssetTable {
 public:
  void add(std::string path, const std::string& bytes) {
    // size goes in as the buffer's capacity and comes back as the compressed length, to which the
    // string is then cut.
    std::string compressed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = compressed.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(compressed.data())));
    compressed.resize(size);
    paths_.push_back(std::move(path));
    data_.push_back(std::move(compressed));
    sizes_.push_back(bytes.size());
  }
  std::vector<EmbeddedAsset> entries() const {
    std::vector<EmbeddedAsset> out;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      // The record holds raw pointers into paths_ and data_. A later add() may move those strings,
      // so entries() is called after the last add().
      out.push_back({paths_[i].c_str(), reinterpret_cast<const unsigned char*>(data_[i].data()), data_[i].size(),
                     sizes_[i]});
    }
    return out;
  }

 private:
  std::vector<std::string> paths_, data_;
  std::vector<std::size_t> sizes_;
};

std::string served(const std::vector<EmbeddedAsset>& table, std::string_view request) {
  const EmbeddedAsset* asset = find_asset(table, request);
  return asset ? asset->path : "(none)";
}

TEST(AssetLookup, FollowsThePathHtmlIndexThenPageOrder) {
  AssetTable table;
  table.add("/index.html", "<html>page</html>");
  table.add("/assets/app-1.js", "console.log(1)");
  table.add("/prompts/v1/chapter-write.md", "# prompt");
  table.add("/guide.html", "guide");
  table.add("/docs/index.html", "docs");
  const auto entries = table.entries();
  // The expected order by example: /docs has no file of that name and no /docs.html, so
  // /docs/index.html is served, while /nothing/here fails all three and gets the page. A missing
  // script also gets the page, and a query string is ignored.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html?view=reader", "/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/assets/missing-chunk.js", "/index.html"},
      {"/prompts/v1/chapter-write.md", "/prompts/v1/chapter-write.md"},
      {"/guide", "/guide.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/nothing/here", "/index.html"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(served(entries, request), expected) << request;
}

// The fallback is itself a table entry: without /index.html an unknown path gives null.
TEST(AssetLookup, TableWithoutPageServesNothingUnknown) {
  AssetTable table;
  table.add("/app.js", "x");
  const auto entries = table.entries();
  EXPECT_EQ(find_asset(entries, "/missing"), nullptr);
  EXPECT_EQ(served(entries, "/app.js"), "/app.js");
}

TEST(AssetLookup, ExpandsStoredBytesAndRejectsDamagedOnes) {
  AssetTable table;
  const std::string bytes = std::string(5000, 'a') + "\x00\xff tail";
  table.add("/blob.bin", bytes);
  auto entries = table.entries();
  Result<std::string> expanded = expand_asset(entries[0]);
  ASSERT_TRUE(expanded);
  EXPECT_EQ(*expanded, bytes);

  const unsigned char garbage[] = {1, 2, 3, 4};
  // Four arbitrary bytes with a claimed expanded size of 10: expansion must report an error.
  EmbeddedAsset broken{"/broken", garbage, sizeof garbage, 10};
  EXPECT_FALSE(expand_asset(broken));
}

TEST(MimeTypes, ChosenByExtension) {
  // Case is ignored, as .CSS shows. A dot in a directory name is no extension, so /dir.d/file gets
  // the general binary type, as do /README and the unlisted .tar.gz.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-B7bG.js", "text/javascript; charset=utf-8"},
      {"/assets/style.CSS", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/prompts/v1/x.md", "text/markdown; charset=utf-8"},
      {"/assets/onig.wasm", "application/wasm"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace lf::shell
