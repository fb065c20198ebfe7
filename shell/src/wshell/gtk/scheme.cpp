// The shell's own URI scheme: each request answered from the asset server
// on the worker pool, and the helpers that answer a scheme request once.
#include <libsoup/soup.h>

#include "core.h"

namespace wshell::gtk {
namespace {

// Drops a reference on the main thread, where WebKit objects must die.
void unref_on_main(gpointer object) {
    defer_to_main(
        [](gpointer p) -> gboolean {
            g_object_unref(p);
            return G_SOURCE_REMOVE;
        },
        object, nullptr);
}

}  // namespace

RequestRef hold(WebKitURISchemeRequest* request) {
    return RequestRef(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                      [](WebKitURISchemeRequest* r) { unref_on_main(r); });
}

void finish(WebKitURISchemeRequest* request, const AssetResponse& head, GPtr<GInputStream> body, gint64 length) {
    GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(head.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : head.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, const AssetResponse& head, std::string body) {
    const auto length = static_cast<gint64>(body.size());
    BytesPtr bytes(bytes_from(std::move(body)));
    finish(request, head, GPtr<GInputStream>(g_memory_input_stream_new_from_bytes(bytes.get())), length);
}

std::string read_body(WebKitURISchemeRequest* request,
                      const std::function<std::size_t(std::string_view head)>& expected) {
    std::string body;
    // WebKitGTK 2.50 ends the program inside this call when the body holds a
    // Blob, and the request tells nothing of its body before: the page
    // script keeps such bodies from the channel (web/src/shell/page-script.js,
    // its engine workaround, with the condition for removing it).
    GPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    char buffer[64 * 1024];
    bool sized = !expected;
    for (;;) {
        gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
        if (!sized) {
            sized = true;
            try {
                body.reserve(expected(body));
            } catch (const std::exception&) {
                // An announced length beyond what can be had: read as it comes.
            }
        }
    }
    return body;
}

void GtkApp::on_asset_request(WebKitURISchemeRequest* request, gpointer p) {
    auto* self = static_cast<GtkApp*>(p);
    try {
        std::string uri = webkit_uri_scheme_request_get_uri(request);
        RequestRef held = hold(request);
        self->assets_.spawn([self, held, uri = std::move(uri)] {
            AssetResponse response{500, {{"Content-Type", "text/plain"}}, "no asset server"};
            try {
                if (self->context_.assets) response = self->context_.assets(uri);
            } catch (const std::exception& e) {
                response.body = e.what();  // the request is answered all the same
            }
            self->run_on_main([held, response = std::move(response)]() mutable {
                std::string body = std::move(response.body);
                finish(held.get(), response, std::move(body));
            });
        });
    } catch (const std::exception& e) {
        finish(request, {500, {{"Content-Type", "text/plain"}}, {}}, e.what());
    }
}

}  // namespace wshell::gtk
