// The command line and the opened files chosen from it: any bytes in any
// argument, the first launch's and a later launch's.
#include "fuzz.h"

#include "lib/command_line.h"
#include "lib/opened_files.h"
#include "wshell/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlt;
    std::vector<std::string> args = fuzz::split_at_nul(fuzz::as_text(data, size));
    // The last field stands for the working folder of the launch.
    std::string cwd = args.back();
    args.pop_back();

    CommandLine cl = parse_command_line(args);
    VLT_FUZZ_CHECK(cl.file_args.size() + 1 <= std::max<std::size_t>(args.size(), 1));
    if (cl.log_path) VLT_FUZZ_CHECK(!cl.log_path->empty());
    for (const auto& a : cl.file_args) VLT_FUZZ_CHECK(a != "--debug" && a != "--log" && !a.starts_with("--log="));

    std::vector<std::string> selected = select_opened_files(cl.file_args, cwd);
    VLT_FUZZ_CHECK(selected.size() <= cl.file_args.size());
    for (const auto& path : selected) {
        VLT_FUZZ_CHECK(wshell::is_valid_utf8(path));
        VLT_FUZZ_CHECK(is_figure_file(path));
        if (!cwd.empty() && cwd.front() == '/') VLT_FUZZ_CHECK(path.front() == '/');
    }
    VLT_FUZZ_CHECK(parse_forwarded_command_line(args, cwd) == selected);
    return 0;
}
