// Base64 decoding accepts only the canonical spelling: whatever it decodes
// encodes back to the very same text, and what it refuses names a fault.
#include "fuzz.h"

#include <sodium.h>

#include "lib/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = vlt::fuzz::as_text(data, size);
    auto bytes = vlt::base64_decode(text);
    if (!bytes) {
        VLT_FUZZ_CHECK(!bytes.error().empty());
        return 0;
    }
    VLT_FUZZ_CHECK(bytes->size() == text.size() / 4 * 3 - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
    std::string again(sodium_base64_ENCODED_LEN(bytes->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(again.data(), again.size(), bytes->data(), bytes->size(), sodium_base64_VARIANT_ORIGINAL);
    again.resize(again.size() - 1);  // its NUL
    VLT_FUZZ_CHECK(again == text);
    return 0;
}
