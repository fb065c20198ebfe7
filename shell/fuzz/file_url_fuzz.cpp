// Path arguments of the file commands: URLs, file URLs turned into local
// paths and final components, under both rule sets; and the configured
// addresses read by the same URL parser.
#include "fuzz.h"

#include "lib/file_url.h"
#include "lib/opened_files.h"
#include "wshell/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlt;
    std::string_view text = fuzz::as_text(data, size);
    if (auto url = wshell::parse_url_parts(text)) {
        VLT_FUZZ_CHECK(!url->scheme.empty());
        for (PathRules rules : {PathRules::posix, PathRules::windows}) {
            if (auto path = file_url_to_path(*url, rules)) {
                if (rules == PathRules::posix) {
                    VLT_FUZZ_CHECK(path->find('\0') == std::string::npos);
                    VLT_FUZZ_CHECK(path->front() == '/');
                } else {
                    VLT_FUZZ_CHECK(wshell::is_valid_utf8(*path));
                }
            }
            if (auto name = url_file_name(*url, rules)) VLT_FUZZ_CHECK(!name->empty());
        }
    }
    // A configured address, once read, writes itself as one that reads the same.
    if (auto address = wshell::parse_url(std::string(text))) {
        VLT_FUZZ_CHECK(wshell::parse_url_parts(text).has_value());
        auto again = wshell::parse_url(address->to_string());
        VLT_FUZZ_CHECK(again && again->to_string() == address->to_string());
    }
    for (PathRules rules : {PathRules::posix, PathRules::windows}) {
        if (auto name = final_component(text, rules)) {
            VLT_FUZZ_CHECK(wshell::is_valid_utf8(*name));
            VLT_FUZZ_CHECK(!name->empty() && *name != "." && *name != "..");
            VLT_FUZZ_CHECK(name->find('/') == std::string::npos);
            if (rules == PathRules::windows) VLT_FUZZ_CHECK(name->find('\\') == std::string::npos);
        }
        path_file_name(text, rules);
        auto opened = opened_path(text, rules);
        VLT_FUZZ_CHECK(opened.has_value() == opened.error().empty());
        if (opened && !path_argument_url(text)) VLT_FUZZ_CHECK(*opened == text);  // a plain path is used unchanged
    }
    return 0;
}
