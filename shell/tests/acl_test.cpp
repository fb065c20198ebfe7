// The permission check: glob patterns, the rules of `admits` on small tables,
// and the exhaustive verdicts of the program's own generated tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lib/archive.h"
#include "lib/context.h"
#include "wshell/acl.h"
#include "wshell/wshell.h"

namespace {

using wshell::Caller;
using wshell::acl::Grant;
using wshell::acl::Resolved;

// Runs glob_match over a table, pattern first and text second. The match must cover the whole
// text: "main" refuses both "main2" and "mai".
TEST(Glob, Matches) {
    struct Row {
        const char* name;
        std::string pattern;
        std::string text;
        bool matches;
    };
    // The row of 200 letters "a" checks no clock. Its pattern needs six of them and then a "b"
    // that is not there; a matcher trying each choice of six places would face about 82 billion of
    // them, and the test would simply not end.
    const std::vector<Row> rows = {
        {"exact label", "main", "main", true},
        {"longer label refused", "main", "main2", false},
        {"prefix refused", "main", "mai", false},
        {"letter case counts", "main", "Main", false},
        {"star matches a run", "m*n", "main", true},
        {"star matches nothing", "main*", "main", true},
        {"star alone matches empty", "*", "", true},
        {"question needs one character", "?", "", false},
        {"question matches one", "?ain", "main", true},
        {"question matches exactly one", "?ain", "xmain", false},
        {"several stars backtrack", "a*b*c", "axxbyybc", true},
        {"several stars fail", "a*b*c", "axxbyy", false},
        {"pathological pattern stays quick", "*a*a*a*a*a*a*b", std::string(200, 'a'), false},
        {"brackets are plain characters", "[ab]", "[ab]", true},
        {"brackets are no class", "[ab]", "a", false},
        {"empty pattern matches empty only", "", "x", false},
        {"url pattern", "https://*.example.org/*", "https://docs.example.org/page", true},
    };
    // EXPECT rather than ASSERT, so that a failing row does not hide those after it; the row's
    // name tells which one failed.
    for (const Row& r : rows) EXPECT_EQ(wshell::acl::glob_match(r.pattern, r.text), r.matches) << r.name;
}

// Builds a grant for the shell's own content. Either list may be left empty: the rules below
// expect an empty one to match nothing and yet not to block a match in the other.
Grant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    Grant g;
    g.windows = std::move(windows);
    g.webviews = std::move(webviews);
    g.local = true;
    return g;
}

// Starts from a local grant and turns its origin round, so one grant serves either local content
// or pages whose address fits the pattern, not both. The web-view list stays empty.
Grant remote_grant(std::vector<std::string> windows, std::string pattern) {
    Grant g = local_grant(std::move(windows));
    g.local = false;
    g.remote_pattern = std::move(pattern);
    return g;
}

// Builds the caller as the shell would fill it. Without a web-view label it takes the window's
// label. `local` and `url` are set independently, so a test can pair local content with an address
// that a remote pattern would match.
Caller caller(std::string window, bool local, std::string url = "vlt://localhost/index.html",
              std::string webview = "") {
    Caller c;
    c.window_label = std::move(window);
    c.webview_label = webview.empty() ? c.window_label : std::move(webview);
    c.local = local;
    c.url = std::move(url);
    return c;
}

// Each key below isolates one rule of `admits`, so a failing row points at that rule. Denials are
// looked at before grants, and a denial counts as soon as its origin fits the caller.
TEST(Admits, Rules) {
    Resolved t;
    t.allowed["svc:main"] = {local_grant({"main"})};
    t.allowed["svc:view"] = {local_grant({}, {"panel-*"})};
    t.allowed["svc:remote"] = {remote_grant({"*"}, "https://docs.example.org/*")};
    t.allowed["svc:denied"] = {local_grant({"main"})};
    t.denied["svc:denied"] = {local_grant({"nobody"})};  // the origin decides, not the window
    t.allowed["svc:denied-remote"] = {local_grant({"main"})};
    // This denial fits each remote address and each window, but no local content, so the local
    // grant above it still holds for "main".
    t.denied["svc:denied-remote"] = {remote_grant({"*"}, "*")};
    // This key has no entry in `allowed`; it shows that a denial alone grants nothing.
    t.denied["svc:only-denied"] = {local_grant({"main"})};

    struct Row {
        const char* name;
        const char* key;
        Caller who;
        bool admitted;
    };
    // The rows come in pairs that differ in one thing, such as the window, the web-view label or
    // the origin. In "remote grant refuses local content" the address does match the pattern, so
    // only the `local` flag can cause the refusal.
    const std::vector<Row> rows = {
        {"window pattern and local origin", "svc:main", caller("main", true), true},
        {"other window", "svc:main", caller("help", true), false},
        {"remote page in the right window", "svc:main", caller("main", false, "https://docs.example.org/x"), false},
        {"key absent", "svc:absent", caller("main", true), false},
        {"web-view pattern", "svc:view", caller("main", true, "vlt://localhost/", "panel-1"), true},
        {"web-view pattern misses", "svc:view", caller("main", true, "vlt://localhost/", "side"), false},
        {"remote pattern matches", "svc:remote", caller("help", false, "https://docs.example.org/a"), true},
        {"remote pattern misses", "svc:remote", caller("help", false, "https://evil.example/a"), false},
        {"remote grant refuses local content", "svc:remote", caller("help", true, "https://docs.example.org/a"), false},
        {"denied first, whatever the window", "svc:denied", caller("main", true), false},
        {"denied for another origin only", "svc:denied-remote", caller("main", true), true},
        {"denied only", "svc:only-denied", caller("main", true), false},
    };
    for (const Row& r : rows) EXPECT_EQ(wshell::acl::admits(t, r.key, r.who), r.admitted) << r.name;
}

// The operations that the content of window "main" may call: the default sets
// of the built-in services and of dialog, log, updater and window-state, and
// the single permissions beyond them.
std::set<std::string> expected_granted() {
    // Written out by hand and not read from the generated tables, so that a permission gained or
    // lost there shows up as a difference. A deliberate change of permissions must be made here
    // too, along with the count of 114 in the test that uses it.
    const std::vector<std::pair<std::string, std::vector<std::string>>> by_service = {
        {"app",
         {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
          "supports_multiple_windows"}},
        {"dialog", {"message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"log", {"log"}},
        {"menu",
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu", "set_as_help_menu", "text", "set_text",
          "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"}},
        {"path",
         {"resolve_directory", "resolve_bundled_program", "resolve", "normalize", "join", "dirname", "extname",
          "basename", "is_absolute"}},
        {"process", {"restart"}},
        {"resources", {"close"}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_native_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_native_icon_as_template", "set_show_menu_on_left_click", "set_show_menu_on_right_click",
          "popup_menu"}},
        {"updater", {"check", "download", "install", "download_and_install"}},
        {"webview", {"create_webview_window", "get_all_webviews", "position", "size", "internal_toggle_devtools"}},
        {"window-state", {"filename", "restore_state", "save_window_state"}},
        {"window",
         {"list", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "is_fullscreen",
          "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
          "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "title", "theme",
          "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
          "activity_name", "scene_identifier", "internal_toggle_maximize", "destroy", "set_focus", "set_title",
          "show"}},
    };
    // A set gives quick lookup by key and merges repeats, so an operation listed twice above would
    // lower the size and fail the count.
    std::set<std::string> keys;
    for (const auto& [service, ops] : by_service)
        for (const auto& op : ops) keys.insert(service + ":" + op);
    return keys;
}

// Shares one generated context among the tests of this suite, which read it through tables(). A
// test that needs other tables changes a copy.
class Generated : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test and the matching teardown after its
    // last, so the archive is read once. `context_` is valid only between the two.
    static void SetUpTestSuite() { context_ = new wshell::Context(vlt::generated_context(vlt::builtin_archive())); }
    static void TearDownTestSuite() { delete context_; }
    static const Resolved& tables() { return *context_->permissions; }
    // Joins service and operation into the "<service>:<operation>" form that `admits` takes as its
    // key. Keys keep the catalogue's order and repeats, which the count in the next test relies
    // on.
    static std::vector<std::string> catalogue_keys() {
        std::vector<std::string> keys;
        for (const auto& s : tables().catalogue)
            for (const auto& op : s.operations) keys.push_back(s.service + ":" + op);
        return keys;
    }
    static inline wshell::Context* context_ = nullptr;
};

// Compares the verdict for the full product of catalogue and callers with the list written by
// hand, so both a missing grant and an extra one fail.
TEST_F(Generated, EveryOperationByEveryCaller) {
    const std::set<std::string> granted = expected_granted();
    // ASSERT stops here: if the list itself has changed size, the comparisons below would only add
    // noise.
    ASSERT_EQ(granted.size(), 114u);
    // The product below walks the catalogue only, so a granted key absent from it would never be
    // tried; the check that follows reports such a key by name.
    const std::vector<std::string> keys = catalogue_keys();
    for (const auto& key : granted)
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key << " is not in the catalogue";

    struct Who {
        const char* name;
        Caller c;
        bool is_main_local;
    };
    // Only the first caller may be admitted. Each of the others changes what a grant looks at: the
    // origin in the second, the window in the third, and in the fourth a label that merely begins
    // with "main".
    const std::vector<Who> callers = {
        {"main, own content", caller("main", true), true},
        {"main, remote page", caller("main", false, "https://veltrisca.io/"), false},
        {"help, own content", caller("help", true, "vlt://localhost/aide/fr/index.html"), false},
        {"main2, own content", caller("main2", true), false},
    };
    // Counts the expected admissions met in the catalogue. As each granted key is known to be
    // there, a total of 114 means that each occurs exactly once; one listed twice would give 115.
    std::size_t admitted_main = 0;
    for (const auto& key : keys) {
        for (const Who& w : callers) {
            const bool expected = w.is_main_local && granted.count(key);
            EXPECT_EQ(wshell::acl::admits(tables(), key, w.c), expected) << key << " from " << w.name;
            if (w.is_main_local && expected) ++admitted_main;
        }
    }
    EXPECT_EQ(admitted_main, 114u);
}

// Spells out chosen verdicts for the main window, so that they stay readable and do not depend on
// expected_granted().
TEST_F(Generated, NamedVerdicts) {
    const Caller main = caller("main", true);
    struct Row {
        const char* key;
        bool admitted;
    };
    // Neighbouring operations can differ: "window:destroy" is granted but "window:close" is not,
    // and "process:restart" is but "process:exit" is not.
    const std::vector<Row> rows = {
        {"window:destroy", true},       {"window:close", false},         {"window:hide", false},
        {"window:minimize", false},     {"window:maximize", false},      {"window:unminimize", false},
        {"window:set_size", false},     {"window:set_position", false},  {"window:set_fullscreen", false},
        {"window:set_always_on_top", false}, {"window:internal_toggle_maximize", true},
        {"webview:create_webview_window", true}, {"webview:create_webview", false}, {"webview:close", false},
        {"webview:set_zoom", false},    {"webview:print", false},        {"webview:clear_all_browsing_data", false},
        {"process:restart", true},      {"process:exit", false},         {"app:exit", false},
        {"app:hide", false},            {"app:default_window_icon", false}, {"app:set_theme", false},
        {"dialog:message", true},       {"log:log", true},               {"updater:download_and_install", true},
        {"window-state:restore_state", true}, {"event:listen", true},
    };
    for (const Row& r : rows) EXPECT_EQ(wshell::acl::admits(tables(), r.key, main), r.admitted) << r.key;

    // Takes the operations of "fs" from the catalogue instead of naming them, so one added later
    // is covered without a change here.
    for (const auto& s : tables().catalogue) {
        if (s.service != "fs") continue;
        // Without this, an "fs" entry with an empty list would pass with nothing tried.
        EXPECT_FALSE(s.operations.empty());
        for (const auto& op : s.operations) EXPECT_FALSE(wshell::acl::admits(tables(), "fs:" + op, main)) << op;
    }
}

// Two grants for one key must give the same verdicts as one. The size check comes first, because
// removing a grant proves this only when exactly one remains.
TEST_F(Generated, MessageDialogGrantedTwiceActsOnce) {
    ASSERT_EQ(tables().allowed.at("dialog:message").size(), 2u);
    // A copy, since the tables are shared with the other tests of the suite.
    Resolved once = tables();
    once.allowed.at("dialog:message").pop_back();
    const std::vector<Caller> callers = {caller("main", true), caller("main", false, "https://x/"),
                                         caller("help", true), caller("main2", true)};
    for (const Caller& c : callers) {
        EXPECT_EQ(wshell::acl::admits(tables(), "dialog:message", c), wshell::acl::admits(once, "dialog:message", c))
            << c.window_label;
        // Also ties the key to "dialog:open", so the doubled grant reaches no caller that its
        // sibling does not.
        EXPECT_EQ(wshell::acl::admits(tables(), "dialog:message", c), wshell::acl::admits(tables(), "dialog:open", c))
            << c.window_label;
    }
}

}  // namespace

// known_operation must agree with the catalogue in both directions: it accepts each listed key and
// refuses those made up below.
TEST_F(Generated, KnownOperationsAreThoseOfTheCatalogue) {
    for (const auto& key : catalogue_keys()) EXPECT_TRUE(wshell::acl::known_operation(tables(), key)) << key;
    // Each key fails differently: a known service with an unknown operation, an unknown service
    // with an operation that "window" has, a name without a colon, an empty operation, an empty
    // service, and a service name alone.
    for (const char* key : {"window:nothing", "nothing:list", "read_figure", "read_figure:", ":list", "window"})
        EXPECT_FALSE(wshell::acl::known_operation(tables(), key)) << key;
}
