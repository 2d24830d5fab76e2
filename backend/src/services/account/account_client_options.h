#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace lf {

// How the account client reaches the service. The defaults are the product's; tests shorten the
// time-outs, move the development port off 8787 and name their own test CA.
struct AccountClientOptions {
  // Port of the local development service that LANTERNFLY_LOCAL_API selects.
  std::uint16_t local_port = 8787;
  // The only certificate authority the HTTPS road trusts when set (tests only). Empty: the web PKI
  // roots of the system's CA bundle. Verification is never switched off.
  std::filesystem::path trusted_ca_file;
  // General HTTP client: whole exchange, and connecting.
  std::chrono::milliseconds http_total_timeout{20'000};
  std::chrono::milliseconds http_connect_timeout{10'000};
  // Local development transport: connecting, and the longest wait in which no byte is read or written.
  std::chrono::milliseconds local_connect_timeout{5'000};
  std::chrono::milliseconds local_io_timeout{15'000};
};

}  // namespace lf
