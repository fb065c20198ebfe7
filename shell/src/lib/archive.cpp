/*
 * Looks up rows of the archive's sorted tables by key and turns them into results the caller owns.
 * A content row gives a range of the blob, which is decompressed into a new string; a page row
 * gives a range of hash sources, which is appended to the global list. Ranges are checked against
 * their table before use.
 */
#include "lib/archive.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <new>

namespace vlt {
namespace {

template <typename Row>
const Row* find_by_key(std::span<const Row> rows, std::string_view key) {
    // The search stops at the first row not less than the key, which may be a different key or the
    // end, hence the test below. Rows out of byte order would make it miss keys.
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [](const Row& row, std::string_view k) { return row.key < k; });
    return it != rows.end() && it->key == key ? &*it : nullptr;
}

using DecoderPtr = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

}  // namespace

std::optional<std::string> brotli_decode(std::string_view compressed) {
    DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) throw std::bad_alloc();

    // The plain length is not stored: start at a typical text ratio and double.
    std::string out(std::max<std::size_t>(compressed.size() * 4, 4096), '\0');
    std::size_t written = 0;
    std::size_t avail_in = compressed.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    for (;;) {
        std::size_t avail_out = out.size() - written;
        // Computed anew on each pass, because growing the string can move its buffer.
        auto next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        written = out.size() - avail_out;
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
            out.resize(written);
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            // The decoder keeps its state, so decoding goes on at `written`: a full 4096-byte
            // buffer becomes 8192 with the first half kept.
            out.resize(out.size() * 2);
            break;
        default:  // a broken stream, or one cut short
            return std::nullopt;
        }
    }
}

std::optional<std::string> archive_get(const Archive& archive, std::string_view key) {
    const ArchiveTables& t = archive.tables();
    const ArchiveEntry* entry = find_by_key(t.entries, key);
    // Subtracting avoids an overflow in offset + size: with a blob of 100, offset 90 and size 20,
    // 20 > 10 is refused.
    if (!entry || entry->offset > t.blob_size || entry->size > t.blob_size - entry->offset) return std::nullopt;
    return brotli_decode({reinterpret_cast<const char*>(t.blob) + entry->offset, entry->size});
}

std::vector<HashSource> archive_script_hashes(const Archive& archive, std::string_view page_key) {
    const ArchiveTables& t = archive.tables();
    std::vector<HashSource> sources;
    const PageHashes* page = find_by_key(t.pages, page_key);
    sources.reserve(t.script_hashes.size() + (page ? page->count : 0));
    for (std::string_view h : t.script_hashes) sources.push_back({h, HashKind::Script});
    // A range outside the table adds nothing; the global hashes are still returned.
    if (page && page->first <= t.page_sources.size() && page->count <= t.page_sources.size() - page->first) {
        auto own = t.page_sources.subspan(page->first, page->count);
        sources.insert(sources.end(), own.begin(), own.end());
    }
    return sources;
}

}  // namespace vlt
