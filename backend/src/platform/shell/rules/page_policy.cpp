/*
 * Decides from a URL's text and the request's flags what a web view may load, and supplies the
 * policy text for served pages. decide_navigation takes the scheme from url_scheme, settles link
 * clicks to external addresses first, then tries the remaining rules in order and blocks what none
 * of them allows.
 */
#include "platform/shell/rules/page_policy.h"

#include <array>

namespace lf::shell {

bool is_app_url(std::string_view url) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return url.substr(0, prefix.size()) == prefix || url == kAppOrigin;
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return {};
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

// Compares exactly, so the scheme must already be in lower case, as url_scheme returns it.
bool is_external_scheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  for (std::string_view known : kSchemes) {
    if (scheme == known) return true;
  }
  return false;
}

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "connect-src 'self' http: https:; "
         "worker-src 'self' blob:; "
         "frame-src 'none'; "
         "child-src 'none'; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'none'";
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
  const std::string scheme = url_scheme(request.url);
  const bool external = is_external_scheme(scheme);
  // Both ways out of this branch return, so the automation rule below cannot load a clicked
  // external link. A middle click has button 2, fails both conditions and is blocked.
  if (request.link_click && external) {
    const bool opener_rule = request.mouse_button == 1 && !request.meta && !request.alt &&
                             (request.new_window || request.ctrl || request.shift);
    // A plain click would take the window away from the application's pages; the system's
    // handler shows the address instead. A click with Meta or Alt stays with the page, which
    // here means it is not followed.
    if (opener_rule || (!request.new_window && !request.meta && !request.alt && request.mouse_button == 1)) {
      return NavigationDecision::OpenExternally;
    }
    return NavigationDecision::Block;
  }
  // Stands before the origin test, so even the application's own pages cannot open a new window
  // this way.
  if (request.new_window) return NavigationDecision::Block;
  if (is_app_url(request.url)) return NavigationDecision::Allow;
  if (request.url == "about:blank") return NavigationDecision::Allow;
  if (request.automation && request.main_frame && !request.link_click) return NavigationDecision::Allow;
  return NavigationDecision::Block;
}

}  // namespace lf::shell
