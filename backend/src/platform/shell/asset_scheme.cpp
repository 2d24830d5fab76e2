/*
 * Answers a page's request from the embedded assets: the path selects an asset, its bytes are
 * expanded into memory, and a stream over them goes back with status 200 and its headers. A
 * missing asset or a failed expansion ends the request with an error instead, before any response
 * is built.
 */
#include "platform/shell/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "core/json.h"
#include "platform/os/glib_handles.h"
#include "platform/shell/rules/asset_lookup.h"
#include "platform/shell/rules/compiled_context.h"
#include "platform/shell/rules/page_policy.h"

namespace lf::shell {

namespace {

void finish_error(WebKitURISchemeRequest* request, const std::string& text) {
  GErrorOwner error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text.c_str()));
  // WebKit keeps its own copy of the error, so the owner may free this one on return.
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* context = static_cast<const CompiledContext*>(data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = find_asset(context->assets, path ? path : "/");
  if (!asset) {
    finish_error(request, "the application's page is missing from this build");
    return;
  }
  Result<std::string> bytes = expand_asset(*asset);
  if (!bytes) {
    finish_error(request, bytes.error().detail);
    return;
  }
  // The stream owns a copy of the expanded bytes and frees them with itself.
  auto* owned = new std::string(std::move(bytes).value());
  // The stream reads the string's buffer in place, so its own free callback does nothing; the
  // string is deleted as object data once the stream's last reference goes.
  GObjectOwner<GInputStream> stream(g_memory_input_stream_new_from_data(
      owned->data(), static_cast<gssize>(owned->size()), [](gpointer) {}));
  g_object_set_data_full(G_OBJECT(stream.get()), "lanternfly-bytes", owned,
                         [](gpointer bytes_data) { delete static_cast<std::string*>(bytes_data); });

  const std::string mime(mime_type_for(asset->path));
  // The response holds its own reference to the stream, so dropping the local one at return does
  // not cut off a body still being read.
  GObjectOwner<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(owned->size())));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  // Without explicit headers the page's fetch() sees no Content-Type. The response takes the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace lf::shell
