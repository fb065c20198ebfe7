#include "lib/command_line.h"

namespace vlt {

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--debug") {
            out.debug = true;
        } else if (a == "--log") {
            // The next argument is the path unless it is empty or looks like
            // an option ("-" alone is a path); otherwise it is examined in
            // its own turn.
            if (i + 1 < args.size()) {
                const std::string& next = args[i + 1];
                if (!next.empty() && (next.size() == 1 || next.rfind("--", 0) != 0)) {
                    out.log_path = next;
                    ++i;
                }
            }
        } else if (a.rfind("--log=", 0) == 0) {
            if (a.size() > 6) out.log_path = a.substr(6);
        } else {
            out.file_args.push_back(a);
        }
    }
    return out;
}

}  // namespace vlt
