// Asset requests over a small archive: any request URI is answered from the
// archive and nothing else; no key ever leaves the archive's root.
#include "fuzz.h"

#include "lib/archive.h"
#include "lib/assets.h"

namespace {

const vlt::Archive kArchive{vlt::builtin_archive()};

wshell::SecurityConfig security() {
    wshell::SecurityConfig s;
    s.csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlt;
    static const wshell::SecurityConfig sec = security();
    std::string_view text = fuzz::as_text(data, size);
    const auto quiet = [](wshell::logging::Level, const std::string&) {};

    std::string key = asset_key(text);
    VLT_FUZZ_CHECK(key.front() == '/');
    VLT_FUZZ_CHECK(key.find('\\') == std::string::npos && key.find("//") == std::string::npos);
    VLT_FUZZ_CHECK(key.find("/./") == std::string::npos && !key.ends_with("/."));

    auto got = resolve_asset(kArchive, sec, text, quiet);
    // The fixture has a start page, so every path is answered.
    VLT_FUZZ_CHECK(got.has_value());
    VLT_FUZZ_CHECK(!got->mime_type.empty());

    wshell::AssetResponse response = serve_asset(kArchive, sec, "vlt://localhost/" + std::string(text), quiet);
    VLT_FUZZ_CHECK(response.status == 200);
    return 0;
}
