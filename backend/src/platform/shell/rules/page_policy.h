#pragma once

#include <string>
#include <string_view>

namespace lf::shell {

// The application's own pages are served from this scheme and host: lanternfly://app/index.html.
inline constexpr std::string_view kAppScheme = "lanternfly";
inline constexpr std::string_view kAppOrigin = "lanternfly://app";
inline constexpr std::string_view kAppPage = "lanternfly://app/index.html";

// True for URLs of the application's own origin (the only pages that may use the bridge).
bool is_app_url(std::string_view url);

// The lower-cased scheme of a URL ("https"), empty when it has none.
std::string url_scheme(std::string_view url);

// True for the schemes the opener hands to the system: http, https, mailto and tel.
bool is_external_scheme(std::string_view scheme);

// The Content-Security-Policy sent with every served page: scripts only from the application's
// own origin (plus WebAssembly compilation for the highlighter), no frames, no plugins.
std::string_view content_security_policy();

// What a web view does with a navigation it is asked to make.
enum class NavigationDecision {
  Allow,           // load it in the web view
  OpenExternally,  // cancel it and hand the URL to the system's handler
  Block,           // cancel it
};

// The facts WebKit gives about a navigation request.
struct NavigationRequest {
  std::string url;
  bool main_frame = true;
  bool link_click = false;     // the user clicked a link
  bool new_window = false;     // the request would open a new window (target "_blank", …)
  unsigned mouse_button = 0;   // 1 primary, 2 middle, 3 secondary, 0 none
  bool ctrl = false;
  bool shift = false;
  bool meta = false;  // the Command/Super key
  bool alt = false;
  // The shell runs under a WebDriver session (end-to-end tests), whose navigation requests look
  // like any request not made by a link click.
  bool automation = false;
};

// The link-click rule and the page-safety rule together. A primary-button link click without
// Meta or Alt that opens in a new window or is made with Ctrl or Shift, to an http, https, mailto
// or tel address, goes to the system's handler; so does any other link click to such an address,
// since a window never leaves the application's pages. Other requests to leave the application's
// origin, and every request for a new window, are blocked. Under automation the driver may load
// any page into a window (tests load foreign pages to prove they cannot reach the bridge).
NavigationDecision decide_navigation(const NavigationRequest& request);

}  // namespace lf::shell
