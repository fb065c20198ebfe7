/*
 * Picks one of six embedded PNG images for a requested window icon size and decodes it to that
 * size. load_default_window_icon replaces sizes below 1, lets best_icon_size choose an entry, and
 * passes its bytes to load_window_icon. A decoding failure ends as a warning record and an empty
 * result, so the caller can go on without an icon.
 */
#include "icon.h"

#include <array>

#include "wshell/logging.h"
#include "wshell/wshell.h"

// The six PNG files, linked in by the assembler source that cmake/config.cmake
// writes (the Linux stand-in for the executable's icon-group resource).
extern "C" {
// Each pair marks the first byte of an image and the position just past its last, so the length is
// the difference of the two addresses.
extern const unsigned char vlt_icon_png_16[], vlt_icon_png_16_end[];
extern const unsigned char vlt_icon_png_24[], vlt_icon_png_24_end[];
extern const unsigned char vlt_icon_png_32[], vlt_icon_png_32_end[];
extern const unsigned char vlt_icon_png_48[], vlt_icon_png_48_end[];
extern const unsigned char vlt_icon_png_64[], vlt_icon_png_64_end[];
extern const unsigned char vlt_icon_png_256[], vlt_icon_png_256_end[];
}

namespace vlt {
namespace {

struct Embedded {
    int size;
    const unsigned char* begin;
    const unsigned char* end;
};

// Keep the entries in ascending size: best_icon_size takes the first that is large enough.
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

// The larger side decides, as the stored images are square: 40 x 20 needs 40 and takes 48 (index
// 3), while 300 x 300 exceeds them all and takes 256 (index 5). An empty list would make the last
// index wrap around.
std::size_t best_icon_size(std::span<const int> sizes, int width, int height) {
    const int need = std::max(width, height);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] >= need) return i;
    return sizes.size() - 1;
}

std::optional<wshell::Icon> load_window_icon(std::string_view bytes, int width, int height) {
    auto icon = wshell::decode_icon(bytes, width, height);
    if (icon) return *std::move(icon);
    wshell::logging::record(wshell::logging::Level::Warn, "veltrisca",
                            "failed to load the default window icon from the application icon resource: " +
                                icon.error());
    return std::nullopt;
}

std::optional<wshell::Icon> load_default_window_icon(int width, int height) {
    if (width < 1) width = kDefaultIconSize;
    if (height < 1) height = kDefaultIconSize;
    const auto& icons = embedded_icons();
    std::array<int, 6> sizes{};
    for (std::size_t i = 0; i < icons.size(); ++i) sizes[i] = icons[i].size;
    const Embedded& best = icons[best_icon_size(sizes, width, height)];
    // The view points at data linked into the executable, so nothing is copied or freed here.
    const std::string_view bytes(reinterpret_cast<const char*>(best.begin), static_cast<std::size_t>(best.end - best.begin));
    return load_window_icon(bytes, width, height);
}

}  // namespace vlt
