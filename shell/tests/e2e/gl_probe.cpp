// The start-up's GL probe in a fresh process: prints its time in
// milliseconds, the compositing path that the display's renderer calls for
// and the renderer, separated by tabs. The end-to-end harness learns the
// path from it; shell/bench/startup.py what the probe costs.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>

#include "wshell/gtk/rendering.h"

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 2;
    const auto start = std::chrono::steady_clock::now();
    const auto renderer = wshell::gtk::display_gl_renderer();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    const bool never = wshell::compositing_for_renderer(renderer) == wshell::Compositing::Never;
    std::printf("%.1f\t%s\t%s\n", took.count(), never ? "never" : "default", renderer ? renderer->c_str() : "(no GL)");
    return 0;
}
