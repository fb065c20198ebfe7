/*
 * Runs vlt::parse_command_line over a table of argument lists and compares the three things it
 * yields: file candidates, log path and debug flag. Each row leaves out the program path, which
 * the loop puts in front, because the parser skips the first element. Options the parser doesn't
 * know stay among the candidates in their order.
 */
#include "lib/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    std::vector<std::string> args;  // after the program path
    std::vector<std::string> files;
    // Empty when no value was taken. "--log=" also leaves it empty rather than holding an empty
    // text.
    std::optional<std::string> log;
    bool debug;
};

TEST(CommandLine, Parse) {
    using S = std::vector<std::string>;
    // The two spellings of the log option differ: "--log" looks at the next argument and leaves it
    // alone if it is empty or starts with "--", while "--log=" takes whatever follows the sign. So
    // "--log --debug" turns debug on, but "--log=--debug" names a log called "--debug".
    const std::vector<Row> rows = {
        {"nothing", {}, {}, std::nullopt, false},
        {"file arguments in order", {"b.vtj", "a.vtc"}, {"b.vtj", "a.vtc"}, std::nullopt, false},
        {"--debug", {"--debug"}, {}, std::nullopt, true},
        {"--log as the last argument is ignored", {"a.vtj", "--log"}, {"a.vtj"}, std::nullopt, false},
        {"--log does not take an option", {"--log", "--debug"}, {}, std::nullopt, true},
        {"--log does not take an unknown option; it is a candidate", {"--log", "--xyz"}, {"--xyz"}, std::nullopt,
         false},
        {"--log takes a one-character argument", {"--log", "-"}, {}, "-", false},
        {"--log takes a single-dash argument", {"--log", "-x"}, {}, "-x", false},
        {"--log does not take \"--\"", {"--log", "--"}, {"--"}, std::nullopt,
         false},
        {"--log followed by empty takes nothing; empty is a candidate", {"--log", ""}, {""}, std::nullopt, false},
        {"--log=value", {"--log=x.txt"}, {}, "x.txt", false},
        {"--log= alone is dropped", {"--log="}, {}, std::nullopt, false},
        {"--log=--debug keeps the rest as it is", {"--log=--debug"}, {}, "--debug", false},
        {"a later value replaces an earlier one", {"--log", "a", "--log=b"}, {}, "b", false},
        {"--debug --log x: the file x", {"--debug", "--log", "x"}, {}, "x", true},
        {"--new-instance and other options are candidates", {"--new-instance", "-v", "--LOG", "--log=a=b"},
         {"--new-instance", "-v", "--LOG"}, "a=b", false},
        {"repeated options", {"--debug", "f.vtj", "--debug", "--log", "p", "g.vtj"}, {"f.vtj", "g.vtj"}, "p", true},
        {"bytes that are not UTF-8 pass through", {"\xff\xfe.vtj", "--log", "\xc3"}, {"\xff\xfe.vtj"}, "\xc3",
         false},
    };
    for (const auto& r : rows) {
        S args = {"/usr/bin/veltrisca"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        auto cl = vlt::parse_command_line(args);
        EXPECT_EQ(cl.file_args, r.files) << r.name;
        EXPECT_EQ(cl.log_path, r.log) << r.name;
        EXPECT_EQ(cl.debug, r.debug) << r.name;
    }
    // The program path is never a candidate, nor is an empty list an error.
    EXPECT_TRUE(vlt::parse_command_line({"--debug"}).file_args.empty());
    // The one element stands in the program path's place, so it isn't read as an option either.
    EXPECT_FALSE(vlt::parse_command_line({"--debug"}).debug);
    EXPECT_TRUE(vlt::parse_command_line({}).file_args.empty());
}

}  // namespace
