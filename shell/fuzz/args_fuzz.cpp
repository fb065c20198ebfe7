// A command call's arguments against nlohmann::json as the reference reader:
// what the fast scanner takes as a text or a byte array is what the JSON
// says, and it never takes what is not JSON.
#include "fuzz.h"

#include <nlohmann/json.hpp>

#include "lib/args.h"

namespace {

using nlohmann::json;

// The bytes of a JSON value that is an array of integers 0..255, else nothing.
std::optional<std::vector<std::uint8_t>> u8_array(const json& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (const auto& e : v) {
        if (e.is_number_unsigned() && e.get<std::uint64_t>() <= 255) {
            out.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
        } else if (e.is_number_integer() && e.get<std::int64_t>() == 0) {
            out.push_back(0);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body = vlt::fuzz::as_text(data, size);
    // The reference reader ends the text at a NUL byte; the scanner must not
    // take what follows as read, so a body with a NUL is no JSON here.
    const bool has_nul = body.find('\0') != std::string_view::npos;
    json reference;
    if (!has_nul) {
        try {
            reference = json::parse(body.begin(), body.end());
        } catch (const json::out_of_range&) {
            // A number beyond a double's range is JSON that the reference
            // cannot hold (the scanner takes it, and names it as written).
            return 0;
        } catch (const json::parse_error&) {
            reference = json();
        }
    }
    const json* path = nullptr;
    const json* bytes = nullptr;
    if (reference.is_object()) {
        if (auto it = reference.find("path"); it != reference.end()) path = &*it;
        if (auto it = reference.find("bytes"); it != reference.end()) bytes = &*it;
    }

    vlt::Args args("save_figure", body, false, "bytes");
    auto text = args.text("path");
    VLT_FUZZ_CHECK(text.has_value() == (path && path->is_string()));
    if (text) VLT_FUZZ_CHECK(*text == path->get_ref<const std::string&>());
    if (!text) VLT_FUZZ_CHECK(text.error().starts_with("invalid args `path` for command `save_figure`: "));

    vlt::Args again("save_figure", body, false, "bytes");
    auto got = again.bytes("bytes");
    auto expected = bytes ? u8_array(*bytes) : std::nullopt;
    VLT_FUZZ_CHECK(got.has_value() == expected.has_value());
    if (got) VLT_FUZZ_CHECK(*got == *expected);
    return 0;
}
