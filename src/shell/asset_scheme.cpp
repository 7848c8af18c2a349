/*
 * Serves the embedded interface files to WebKit under a custom URI scheme. register_asset_scheme
 * marks the scheme secure and CORS-enabled and installs answer as its handler, along with a heap
 * copy of the asset table and policy that the web context frees. answer resolves the request path
 * to an asset and decompresses it. It then wraps the bytes in a memory stream and finishes the
 * request with a 200 response and its headers, or with an error.
 */
#include "shell/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "support/glib_handles.hpp"

namespace vorlane::shell {

namespace {

using Bytes = SharedHandle<GBytes, g_bytes_ref, g_bytes_unref>;

void fail_request(WebKitURISchemeRequest* request, const char* message) {
    // Both failures, a missing page and a damaged asset, finish as G_IO_ERROR_NOT_FOUND with the
    // given message.
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// A stream over `body` that owns it.
GObjectPtr<GInputStream> stream_of(std::string body) {
    // The body moves to the heap so that the GBytes can point at its data without copying; the
    // free function deletes it when the last reference goes.
    auto* owned = new std::string(std::move(body));
    const Bytes bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
    // The memory stream takes its own reference to the bytes, so the local handle can release its
    // reference when it goes out of scope.
    return GObjectPtr<GInputStream>(g_memory_input_stream_new_from_bytes(bytes.get()));
}

// Matches the type with or without parameters, as in text/html; charset=utf-8.
bool is_html(std::string_view mime) { return mime.starts_with("text/html"); }

// What the scheme serves: the embedded assets and the policy sent with each page.
struct Served {
    std::span<const EmbeddedAsset> assets;
    std::string content_security_policy;
};

void answer(WebKitURISchemeRequest* request, const Served& context) {
    const char* requested = webkit_uri_scheme_request_get_path(request);
    // A null or empty path is treated as the root, which resolve_asset maps to an index page.
    const std::string_view path = requested != nullptr && *requested != '\0' ? requested : "/";
    const auto* asset = resolve_asset(context.assets, path);
    if (asset == nullptr) return fail_request(request, "no page is embedded in this program");
    auto body = decompress(*asset);
    // A stream that fails to decode is reported to the page as a damaged asset rather than served
    // in part.
    if (!body) return fail_request(request, "an embedded asset is damaged");

    // The size is read before the body is moved into the stream.
    const auto size = static_cast<gint64>(body->size());
    const std::string mime(mime_type_for(asset->path));
    const auto stream = stream_of(std::move(*body));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    // A fresh response header set that the response takes over below.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    // Only HTML answers carry the policy; scripts, styles and images go without it.
    if (is_html(mime)) {
        soup_message_headers_append(headers, "Content-Security-Policy", context.content_security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context) {
    auto* security = webkit_web_context_get_security_manager(web_context);
    // Both registrations are made on the context's security manager before the handler is
    // installed.
    webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme);
    // The web context keeps its own copy of what the answers need, released with it.
    webkit_web_context_register_uri_scheme(
        web_context, asset_scheme,
        [](WebKitURISchemeRequest* request, gpointer served) { answer(request, *static_cast<const Served*>(served)); },
        new Served{context.assets, context.content_security_policy},
        [](gpointer served) { delete static_cast<Served*>(served); });
}

}  // namespace vorlane::shell
