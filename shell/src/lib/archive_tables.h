// Layout of the built-in web archive's constant tables. tools/mkarchive emits
// one instance of ArchiveTables per executable (a generated .cpp holding the
// index, and an assembler file that pulls the compressed bytes in with .incbin),
// so the data stays in the executable's read-only pages and is never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vlt {

enum class HashKind : std::uint8_t { Script, Style };

struct HashSource {
    std::string_view text;  // "'sha256-<base64>'"
    HashKind kind = HashKind::Script;
};

// One file of the web content: its URL path and where its Brotli stream lies
// in the blob.
struct ArchiveEntry {
    std::string_view key;  // "/" + relative path, letters as stored
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The inline-script sources of one HTML page: page_sources[first, first + count).
struct PageHashes {
    std::string_view key;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct ArchiveTables {
    const unsigned char* blob = nullptr;
    std::size_t blob_size = 0;
    std::span<const ArchiveEntry> entries;          // sorted by key (byte order), unique
    std::span<const std::string_view> script_hashes;  // sorted, unique; all of kind script
    std::span<const PageHashes> pages;              // sorted by key, unique
    std::span<const HashSource> page_sources;
};

}  // namespace vlt
