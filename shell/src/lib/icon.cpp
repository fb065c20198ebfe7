#include "icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstring>
#include <memory>

#include "wshell/logging.h"

// The six PNG files, linked in by the assembler source that cmake/config.cmake
// writes (the Linux stand-in for the executable's icon-group resource).
extern "C" {
extern const unsigned char vlt_icon_png_16[], vlt_icon_png_16_end[];
extern const unsigned char vlt_icon_png_24[], vlt_icon_png_24_end[];
extern const unsigned char vlt_icon_png_32[], vlt_icon_png_32_end[];
extern const unsigned char vlt_icon_png_48[], vlt_icon_png_48_end[];
extern const unsigned char vlt_icon_png_64[], vlt_icon_png_64_end[];
extern const unsigned char vlt_icon_png_256[], vlt_icon_png_256_end[];
}

namespace vlt {
namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct Embedded {
    int size;
    const unsigned char* begin;
    const unsigned char* end;
};

const std::array<Embedded, 6>& embedded_icons() {
    static const std::array<Embedded, 6> icons{{
        {16, vlt_icon_png_16, vlt_icon_png_16_end},
        {24, vlt_icon_png_24, vlt_icon_png_24_end},
        {32, vlt_icon_png_32, vlt_icon_png_32_end},
        {48, vlt_icon_png_48, vlt_icon_png_48_end},
        {64, vlt_icon_png_64, vlt_icon_png_64_end},
        {256, vlt_icon_png_256, vlt_icon_png_256_end},
    }};
    return icons;
}

}  // namespace

std::size_t best_icon_size(std::span<const int> sizes, int width, int height) {
    const int need = std::max(width, height);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] >= need) return i;
    return sizes.size() - 1;
}

std::optional<wshell::Icon> decode_icon(std::string_view bytes, int width, int height, std::string& error) {
    GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    GError* raw = nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
    ErrorPtr write_error(raw);
    raw = nullptr;
    // Closed on every path: a loader dropped unclosed complains on stderr.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
    ErrorPtr close_error(raw);
    if (!written || !closed) {
        const GError* e = write_error ? write_error.get() : close_error.get();
        error = e ? e->message : "the image data could not be decoded";
        return std::nullopt;
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!decoded) {
        error = "the image data holds no image";
        return std::nullopt;
    }
    GPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (rgba && (gdk_pixbuf_get_width(rgba.get()) != width || gdk_pixbuf_get_height(rgba.get()) != height))
        rgba.reset(gdk_pixbuf_scale_simple(rgba.get(), width, height, GDK_INTERP_HYPER));
    if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
        error = "the image could not be converted to 8-bit RGBA";
        return std::nullopt;
    }
    wshell::Icon icon;
    icon.width = width;
    icon.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    icon.rgba.resize(row * static_cast<std::size_t>(height));
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(icon.rgba.data() + row * static_cast<std::size_t>(y), pixels + static_cast<std::ptrdiff_t>(stride) * y,
                    row);
    return icon;
}

std::optional<wshell::Icon> load_window_icon(std::string_view bytes, int width, int height) {
    std::string error;
    auto icon = decode_icon(bytes, width, height, error);
    if (!icon)
        wshell::logging::record(wshell::logging::Level::Warn, "veltrisca",
                                "failed to load the default window icon from the application icon resource: " + error);
    return icon;
}

std::optional<wshell::Icon> load_default_window_icon(int width, int height) {
    if (width < 1) width = kDefaultIconSize;
    if (height < 1) height = kDefaultIconSize;
    const auto& icons = embedded_icons();
    std::array<int, 6> sizes{};
    for (std::size_t i = 0; i < icons.size(); ++i) sizes[i] = icons[i].size;
    const Embedded& best = icons[best_icon_size(sizes, width, height)];
    const std::string_view bytes(reinterpret_cast<const char*>(best.begin), static_cast<std::size_t>(best.end - best.begin));
    return load_window_icon(bytes, width, height);
}

}  // namespace vlt
