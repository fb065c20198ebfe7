/*
 * Reads the GL renderer's name from a throwaway context and turns it into a compositing choice.
 * `web_view_compositing` looks at the environment first, so a forced value creates no context;
 * with no value, or one that `forced_compositing` does not accept (also reported on stderr), it
 * asks `display_gl_renderer`. The result is kept in a static, so later changes to the environment
 * have no effect.
 */
#include "rendering.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "gobj.h"

namespace wshell::gtk {

namespace {

struct WindowDestroy {
    void operator()(GdkWindow* w) const {
        if (w) gdk_window_destroy(w);
    }
};

}  // namespace

std::optional<std::string> display_gl_renderer() {
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 1;
    attributes.height = 1;
    // Never shown: a GL context needs a window of the display, not a visible one.
    std::unique_ptr<GdkWindow, WindowDestroy> window(gdk_window_new(nullptr, &attributes, 0));
    if (!window) return std::nullopt;
    GError* raw = nullptr;
    GPtr<GdkGLContext> context(gdk_window_create_gl_context(window.get(), &raw));
    ErrorPtr error(raw);
    if (!context || !gdk_gl_context_realize(context.get(), &raw)) {
        error.reset(raw);
        return std::nullopt;
    }
    gdk_gl_context_make_current(context.get());
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::optional<std::string> answer;
    // Copied while the context is still current, since GL owns the string; a null leaves the
    // answer empty.
    if (renderer) answer = renderer;
    gdk_gl_context_clear_current();
    return answer;
}

Compositing web_view_compositing() {
    static const Compositing chosen = [] {
        const char* value = std::getenv(kCompositingVariable);
        if (auto forced = forced_compositing(value)) return *forced;
        if (value)
            std::fprintf(stderr, "%s « %s » ignorée : « never » ou « default » attendu\n", kCompositingVariable,
                         value);
        return compositing_for_renderer(display_gl_renderer());
    }();
    return chosen;
}

}  // namespace wshell::gtk
