// Brotli compression of a test or bench entry, as one stream like the archive
// step stores it.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>

inline std::string compress(std::string_view plain, int quality = 5) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}
