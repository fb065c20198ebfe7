/*
 * Checks how a base and a path are joined under Windows rules and under POSIX rules, working on
 * text alone. Each test walks a table and, for every row, compares the joined text with the
 * expected one and asks whether the path by itself counts as absolute. The POSIX table also goes
 * through the plain join, so that test holds only in a build whose own rules are POSIX.
 */
#include "lib/path_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinRow {
    const char* name;
    // The joined text is compared byte for byte, so nothing may be normalised: "C:/base" with
    // "a.vtj" must give "C:/base\a.vtj", the slash kept and a backslash added.
    std::string base, path, joined;
    // Judges `path` alone, never the base. It is not the same as replacing the base: "D:a.vtj"
    // replaces "C:\base" and is still not absolute, since it names a drive but no root.
    bool absolute;
};

TEST(PathJoin, WindowsRules) {
    const std::vector<JoinRow> rows = {
        {"relative is appended after a separator", "C:\\base", "sub\\a.vtj", "C:\\base\\sub\\a.vtj", false},
        {"base ending in a separator gets no second one", "C:\\base\\", "a.vtj", "C:\\base\\a.vtj", false},
        {"forward slashes separate too", "C:/base", "a.vtj", "C:/base\\a.vtj", false},
        {"drive with root stays", "C:\\base", "D:\\x\\a.vtj", "D:\\x\\a.vtj", true},
        {"drive with forward-slash root stays", "C:\\base", "D:/a.vtj", "D:/a.vtj", true},
        {"rooted without drive keeps only the base's drive", "C:\\base\\deep", "\\x.vtj", "C:\\x.vtj", false},
        {"drive without root replaces the base", "C:\\base", "D:a.vtj", "D:a.vtj", false},
        {"UNC path stays", "C:\\base", "\\\\server\\share\\a.vtj", "\\\\server\\share\\a.vtj", true},
        {"device path stays", "C:\\base", "\\\\?\\C:\\a.vtj", "\\\\?\\C:\\a.vtj", true},
        {"rooted path on a UNC base keeps server and share", "\\\\srv\\share\\dir", "\\a.vtj",
         "\\\\srv\\share\\a.vtj", false},
        {"parent component is kept", "C:\\base", "..\\a.vtj", "C:\\base\\..\\a.vtj", false},
        {"empty base leaves a relative path as it is", "", "sub\\a.vtj", "sub\\a.vtj", false},
        {"bare drive base takes no separator", "C:", "a.vtj", "C:a.vtj", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(vlt::path::join_windows(r.base, r.path), r.joined) << r.name;
        EXPECT_EQ(vlt::path::is_absolute_windows(r.path), r.absolute) << r.name;
    }
}

TEST(PathJoin, PosixRules) {
    const std::vector<JoinRow> rows = {
        {"relative is appended after a separator", "/home/u", "sub/a.vtj", "/home/u/sub/a.vtj", false},
        {"base ending in a separator gets no second one", "/home/u/", "a.vtj", "/home/u/a.vtj", false},
        {"root base", "/", "a.vtj", "/a.vtj", false},
        {"absolute stays", "/home/u", "/x/a.vtj", "/x/a.vtj", true},
        {"parent component is kept", "/home/u", "../a.vtj", "/home/u/../a.vtj", false},
        {"backslash is a name character", "/home/u", "C:\\a.vtj", "/home/u/C:\\a.vtj", false},
        {"empty base leaves a relative path as it is", "", "sub/a.vtj", "sub/a.vtj", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(vlt::path::join_posix(r.base, r.path), r.joined) << r.name;
        EXPECT_EQ(vlt::path::is_absolute_posix(r.path), r.absolute) << r.name;
        EXPECT_EQ(vlt::path::join(r.base, r.path), r.joined) << r.name << " (build's rules are POSIX)";
    }
}

}  // namespace
