#pragma once

#include <cstddef>
#include <span>

namespace lf::shell {

// One file of the front end's build output, compressed with Brotli at build time.
struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/index-1a2b.js", …
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;  // once expanded
};

// The table generated from dist/ when the application is built, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace lf::shell
