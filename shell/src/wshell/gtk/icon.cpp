// The window icon's image decoding, with gdk-pixbuf: the program hands over
// the PNG bytes and keeps the RGBA rows.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "../wshell.h"
#include "gobj.h"

namespace wshell {

using gtk::ErrorPtr;
using gtk::GPtr;

// Runs the whole buffer through a pixbuf loader, then forces an alpha channel, scales to exactly
// `width` by `height` and packs the rows without padding.
Result<Icon> decode_icon(std::string_view bytes, int width, int height) {
    GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    GError* raw = nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
    ErrorPtr write_error(raw);
    // The first error now belongs to `write_error`; GLib expects an empty slot for the next call.
    raw = nullptr;
    // Closed on every path: a loader dropped unclosed complains on stderr.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
    ErrorPtr close_error(raw);
    if (!written || !closed) {
        // After a failed write the close reports no error of its own, so the write's message is
        // the one returned.
        const GError* e = write_error ? write_error.get() : close_error.get();
        return fail(e ? e->message : "the image data could not be decoded");
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!decoded) return fail("the image data holds no image");
    // Makes a new pixbuf with four channels; FALSE means no colour is turned transparent.
    GPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    // Proportions are not kept: a 64x32 image asked for as 32x32 is squeezed.
    if (rgba && (gdk_pixbuf_get_width(rgba.get()) != width || gdk_pixbuf_get_height(rgba.get()) != height))
        rgba.reset(gdk_pixbuf_scale_simple(rgba.get(), width, height, GDK_INTERP_HYPER));
    if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4)
        return fail("the image could not be converted to 8-bit RGBA");
    Icon icon;
    icon.width = width;
    icon.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    icon.rgba.resize(row * static_cast<std::size_t>(height));
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    // Copied row by row because the stride may include padding; at width 16, row 2 lands at byte
    // 128.
    for (int y = 0; y < height; ++y)
        std::memcpy(icon.rgba.data() + row * static_cast<std::size_t>(y), pixels + static_cast<std::ptrdiff_t>(stride) * y,
                    row);
    return icon;
}

}  // namespace wshell
