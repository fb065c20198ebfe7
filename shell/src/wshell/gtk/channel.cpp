// The command channel: a page's call arrives as a request of the ipc scheme,
// is checked against the permissions and handed to the program's commands,
// a service, or the core's own event and window operations.
#include <libsoup/soup.h>

#include <algorithm>

#include "../text.h"
#include "byte_stream.h"
#include "core.h"

namespace wshell::gtk {

namespace {

// The window whose web view made the request, if it is one of ours.
GtkWebWindow* window_of(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    return view ? static_cast<GtkWebWindow*>(g_object_get_data(G_OBJECT(view), "wshell-window")) : nullptr;
}

}  // namespace

Caller GtkApp::caller_of(WebKitURISchemeRequest* request) {
    Caller caller;
    auto* w = window_of(request);
    if (!w) return caller;
    WebKitWebView* view = w->web_view();
    caller.window_label = w->label();
    caller.webview_label = w->label();
    const char* uri = webkit_web_view_get_uri(view);
    caller.url = uri ? uri : "";
    // The engine sets Origin from the frame that made the request; a remote
    // frame inside one of our pages is not our content.
    const char* origin = nullptr;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        origin = soup_message_headers_get_one(headers, "Origin");
    caller.local = is_own_page(caller.url) && (!origin || std::string_view(origin) == kOrigin);
    return caller;
}

void GtkApp::on_ipc_request(WebKitURISchemeRequest* request, gpointer p) {
    auto* self = static_cast<GtkApp*>(p);
    try {
        self->serve_ipc(request);
    } catch (const std::exception& e) {
        finish(request, {500, {{"Content-Type", "text/plain; charset=utf-8"}}, {}}, e.what());
    }
}

namespace {

// The part of a transfer that a request's content type names, if any.
std::optional<PartOf> part_of_type(SoupMessageHeaders* headers) {
    GHashTable* params = nullptr;
    const char* media = soup_message_headers_get_content_type(headers, &params);
    std::optional<PartOf> part;
    if (media && std::string_view(media) == kPathAndBytesType && params) {
        auto param = [params](const char* key) -> std::optional<std::string_view> {
            const auto* value = static_cast<const char*>(g_hash_table_lookup(params, key));
            if (!value) return std::nullopt;
            return std::string_view(value);
        };
        part = part_of(param("transfer"), param("at"));
    }
    if (params) g_hash_table_destroy(params);
    return part;
}

}  // namespace

void GtkApp::serve_ipc(WebKitURISchemeRequest* request) {
    const std::string allow_origin(kOrigin);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
        finish(request,
               {204,
                {{"Access-Control-Allow-Origin", allow_origin},
                 {"Access-Control-Allow-Methods", "POST"},
                 {"Access-Control-Allow-Headers", "Content-Type"},
                 // The binary forms' content type asks for this check before
                 // every call otherwise.
                 {"Access-Control-Max-Age", "600"}},
                {}},
               std::string());
        return;
    }
    Invoke call;
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view name = path ? path : "";
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    call.name = percent_decode(name);
    std::optional<PartOf> part;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        const char* type = soup_message_headers_get_one(headers, "Content-Type");
        part = part_of_type(headers);
        call.path_and_bytes = part || (type && std::string_view(type) == kPathAndBytesType);
        call.raw_bytes = call.path_and_bytes || (type && g_str_has_prefix(type, "application/octet-stream"));
        const char* accept = soup_message_headers_get_one(headers, "Accept");
        call.bytes_answer = accept && std::string_view(accept) == kBytesAnswerType;
    }
    call.caller = caller_of(request);
    auto* w = window_of(request);
    // Parts are put together only for the one command that takes them, from
    // the program's own content; any other call is answered as the single
    // body it is, with the answer it has always had.
    if (part && w && call.caller.local && call.name == "save_figure") {
        Assembly::Step step = Assembly::Step::refused;
        if (!part->at) {
            // A new transfer of this page ends any other, which is abandoned.
            auto [first, assembly] = Assembly::start(part->transfer, read_body(request, path_and_bytes_length));
            step = first;
            w->transfer = std::move(assembly);
        } else if (w->transfer && w->transfer->number() == part->transfer) {
            // Straight into the room made for the whole body: one more byte
            // than it has left shows a part too long.
            step = w->transfer->added(w->transfer->follows(*part) ? read_body_into(request, w->transfer->body(),
                                                                                   w->transfer->room() + 1)
                                                                  : 0);
        }
        // A part of no transfer of this page's is refused; the transfer that
        // the page has going, if any, goes on.
        if (step == Assembly::Step::more) {
            // Answered at once, so that the engine lets go of the part.
            finish(request, {204, {{"Access-Control-Allow-Origin", allow_origin}}, {}}, std::string());
            return;
        }
        // A refused part leaves an empty body, which the command refuses as
        // a malformed form and writes nothing.
        if (w->transfer && w->transfer->number() == part->transfer) {
            if (step == Assembly::Step::complete) call.body = w->transfer->take();
            w->transfer.reset();
        }
    } else {
        call.body = call.path_and_bytes ? read_body(request, path_and_bytes_length) : read_body(request);
    }
    RequestRef held = hold(request);
    call.responder = Responder(
        [this, held, allow_origin](bool ok, std::string text) {
            run_on_main([held, allow_origin, ok, text = std::move(text)]() mutable {
                AssetResponse head{ok ? 200 : 400,
                                   {{"Content-Type", ok ? "application/json" : "text/plain; charset=utf-8"},
                                    {"Access-Control-Allow-Origin", allow_origin}},
                                   {}};
                finish(held.get(), head, std::move(text));
            });
        },
        [this, held, allow_origin](std::vector<std::uint8_t> bytes) {
            const auto length = static_cast<gint64>(bytes.size());
            auto owned = std::make_shared<GPtr<GInputStream>>(releasing_input_stream(std::move(bytes)));
            run_on_main([held, allow_origin, owned, length] {
                AssetResponse head{200,
                                   {{"Content-Type", std::string(kBytesAnswerType)},
                                    {"Access-Control-Allow-Origin", allow_origin}},
                                   {}};
                finish(held.get(), head, std::move(*owned), length);
            });
        });
    dispatch(std::move(call));
}

void GtkApp::dispatch(Invoke call) {
    const auto colon = call.name.find(':');
    if (colon == std::string::npos) {
        // The shell's own commands skip the permission check, but are only
        // answered to the shell's own content.
        if (!call.caller.local) {
            call.responder.reject("the command `" + call.name + "` is only answered to the program's own pages");
            return;
        }
        if (!handler_ || !handler_(*this, call)) call.responder.reject(command_not_found(call.name));
        return;
    }
    // A name that is no operation of the catalogue is no command either.
    if (!context_.permissions || !acl::known_operation(*context_.permissions, call.name)) {
        call.responder.reject(command_not_found(call.name));
        return;
    }
    if (!acl::admits(*context_.permissions, call.name, call.caller)) {
        call.responder.reject("`" + call.name + "` not allowed for window `" + call.caller.window_label +
                              "`" + (call.caller.local ? "" : " showing a remote page"));
        return;
    }
    if (core_operation(call)) return;
    const std::string_view service_name = std::string_view(call.name).substr(0, colon);
    const std::string_view op = std::string_view(call.name).substr(colon + 1);
    for (auto& service : services_) {
        if (service.name != service_name) continue;
        if (auto it = service.operations.find(op); it != service.operations.end()) {
            it->second(*this, call);
            return;
        }
    }
    call.responder.reject("`" + call.name + "` is not provided by this shell");
}

// The built-in operations that the core itself answers: events and the few
// window operations that need its windows.
bool GtkApp::core_operation(Invoke& call) {
    using Op = void (GtkApp::*)(Invoke&, const services::json&);
    static const std::map<std::string_view, Op> ops = {
        {"event:listen", &GtkApp::listen_operation},  {"event:unlisten", &GtkApp::listen_operation},
        {"event:emit", &GtkApp::emit_operation},      {"event:emit_to", &GtkApp::emit_operation},
        {"window:list", &GtkApp::list_operation},     {"window:set_title", &GtkApp::set_title_operation},
        {"window:show", &GtkApp::window_operation},   {"window:set_focus", &GtkApp::window_operation},
        {"window:destroy", &GtkApp::window_operation},
    };
    const auto op = ops.find(call.name);
    if (op == ops.end()) return false;
    auto args = services::object_args(call.name, call.body, call.raw_bytes);
    if (!args) {
        call.responder.reject(args.error());
        return true;
    }
    (this->*op->second)(call, *args);
    return true;
}

// The window named by the argument `label`, else the caller's; rejects the
// call when there is none.
GtkWebWindow* GtkApp::target(Invoke& call, const services::json& args) {
    std::string label = services::text_arg(args, "label").value_or(call.caller.window_label);
    auto* w = find(label);
    if (!w) call.responder.reject("no window labelled `" + label + "`");
    return w;
}

void GtkApp::listen_operation(Invoke& call, const services::json& args) {
    auto event = services::text_arg(args, "event");
    if (!event) return call.responder.reject(services::invalid_argument(call.name, "event", "a text"));
    if (auto* w = find(call.caller.window_label); w && *event == kCloseRequested)
        w->close_listeners = std::max(0, w->close_listeners + (call.name == "event:listen" ? 1 : -1));
    call.responder.resolve("null");
}

void GtkApp::emit_operation(Invoke& call, const services::json& args) {
    auto event = services::text_arg(args, "event");
    if (!event) return call.responder.reject(services::invalid_argument(call.name, "event", "a text"));
    std::string payload = args.contains("payload") ? args["payload"].dump() : "null";
    Result<void> sent;
    if (call.name == "event:emit") {
        sent = emit(*event, payload);
    } else {
        auto label = services::text_arg(args, "target");
        if (!label) return call.responder.reject(services::invalid_argument(call.name, "target", "a text"));
        sent = emit_to(*label, *event, payload);
    }
    if (!sent) return call.responder.reject(sent.error());
    call.responder.resolve("null");
}

void GtkApp::list_operation(Invoke& call, const services::json&) {
    services::json labels = services::json::array();
    for (const auto& w : windows_) labels.push_back(w->label());
    call.responder.resolve(labels.dump());
}

void GtkApp::set_title_operation(Invoke& call, const services::json& args) {
    auto title = services::text_arg(args, "title");
    if (!title) return call.responder.reject(services::invalid_argument(call.name, "title", "a text"));
    if (auto* w = target(call, args)) {
        w->set_title(*title);
        call.responder.resolve("null");
    }
}

void GtkApp::window_operation(Invoke& call, const services::json& args) {
    auto* w = target(call, args);
    if (!w) return;
    // Answer before a destroy takes the page away.
    call.responder.resolve("null");
    if (call.name == "window:show")
        w->show();
    else if (call.name == "window:set_focus")
        w->set_focus();
    else
        w->destroy();
}

}  // namespace wshell::gtk
