// Path arguments of the file commands: URLs, file URLs turned into local
// paths and final components, under both rule sets.
#include "fuzz.h"

#include "lib/file_url.h"
#include "lib/opened_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlt;
    std::string_view text = fuzz::as_text(data, size);
    if (auto url = parse_url(text)) {
        VLT_FUZZ_CHECK(!url->scheme.empty());
        for (PathRules rules : {PathRules::posix, PathRules::windows}) {
            if (auto path = file_url_to_path(*url, rules)) {
                if (rules == PathRules::posix) {
                    VLT_FUZZ_CHECK(path->find('\0') == std::string::npos);
                    VLT_FUZZ_CHECK(path->front() == '/');
                } else {
                    VLT_FUZZ_CHECK(is_valid_utf8(*path));
                }
            }
            if (auto name = url_file_name(*url, rules)) VLT_FUZZ_CHECK(!name->empty());
        }
    }
    for (PathRules rules : {PathRules::posix, PathRules::windows}) {
        if (auto name = final_component(text, rules)) {
            VLT_FUZZ_CHECK(is_valid_utf8(*name));
            VLT_FUZZ_CHECK(!name->empty() && *name != "." && *name != "..");
            VLT_FUZZ_CHECK(name->find('/') == std::string::npos);
            if (rules == PathRules::windows) VLT_FUZZ_CHECK(name->find('\\') == std::string::npos);
        }
        path_file_name(text, rules);
        std::string error;
        auto opened = opened_path(text, error, rules);
        VLT_FUZZ_CHECK(opened.has_value() == error.empty());
        if (opened && !path_argument_url(text)) VLT_FUZZ_CHECK(*opened == text);  // a plain path is used unchanged
    }
    return 0;
}
