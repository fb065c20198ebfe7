// Small pieces that every service uses: the operation wrapper that keeps
// exceptions on this side of the C boundary, and the catch for signal
// handlers.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "../../wshell.h"
#include "../../services/rules.h"
#include "../../json_text.h"

namespace wshell::gtk {

using Operation = std::function<void(App&, Invoke&)>;

using wshell::json_text;

// An operation that takes its JSON object of arguments; anything it throws
// rejects the call instead of escaping into the request handler, which would
// answer the same request a second time.
inline Operation with_args(std::function<void(App&, Invoke&, const services::json&)> op) {
    return [op = std::move(op)](App& app, Invoke& call) {
        try {
            auto args = services::object_args(call.name, call.body, call.raw_bytes);
            if (!args) return call.responder.reject(args.error());
            op(app, call, *args);
        } catch (const std::exception& e) {
            if (!call.responder.answered()) call.responder.reject(std::string("`") + call.name + "` failed: " + e.what());
        }
    };
}

// For GTK signal handlers: runs `body`, reporting what it throws on the
// error stream, so that no exception crosses GTK.
template <class F>
void shielded(const char* where, F&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s : %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s : erreur inconnue\n", where);
    }
}

}  // namespace wshell::gtk
