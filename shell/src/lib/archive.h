// The built-in web archive: constant tables emitted at build time by
// tools/mkarchive from the front end's build output, read without a lock.
// Entries stay compressed; every read decodes into a buffer of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/archive_tables.h"

namespace vlt {

// The tables linked into this executable.
const ArchiveTables& builtin_archive();

// A cheap, copyable handle on a set of tables (the built-in ones, or tables
// that a test or benchmark built in memory).
class Archive {
public:
    explicit Archive(const ArchiveTables& tables) : tables_(&tables) {}
    const ArchiveTables& tables() const { return *tables_; }

private:
    const ArchiveTables* tables_;
};

// The entry under exactly this key, decompressed; nothing when the key is
// absent or its stream does not decode.
std::optional<std::string> archive_get(const Archive& archive, std::string_view key);

// The global script-hash list, then the page's own inline sources (none when
// the archive has no page entry for the key).
std::vector<HashSource> archive_script_hashes(const Archive& archive, std::string_view page_key);

// Decodes one complete Brotli stream; nothing when it is broken, truncated or
// followed by stray bytes.
std::optional<std::string> brotli_decode(std::string_view compressed);

}  // namespace vlt
