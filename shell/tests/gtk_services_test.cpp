// The GTK services' pure rules: what pages may pass, what the dialogs
// answer, the state file, and the drop payloads.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include "wshell/services/rules.h"
#include "wshell/services/dialog/rules.h"
#include "wshell/services/log/rules.h"
#include "wshell/services/webview/rules.h"
#include "wshell/services/window_state/rules.h"
#include "wshell/services/services.h"
#include "wshell/process.h"

namespace {

using namespace wshell::gtk;
using namespace wshell::services;
using namespace wshell::services::dialog;
using namespace wshell::services::log;
using namespace wshell::services::webview;
using namespace wshell::services::window_state;
using wshell::executable_from_link;

// For the argument readers, which take a value already parsed. Malformed JSON belongs in the
// object_args table below.
json parse(const char* text) { return json::parse(text); }

// Puts depth lists around inner: nested(2, "1") gives [[1]], and a depth of 0 gives inner alone.
std::string nested(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// object_args gets the command name only to put it in its messages; the body and the raw flag
// decide the outcome.
TEST(ServiceArgs, BodiesThatAreNotAnObjectAreRefused) {
    struct Row {
        const char* name;
        // A std::string and not a C string, because some bodies hold a NUL in the middle and must
        // keep the bytes after it.
        std::string body;
        // When set, the body is refused whatever it holds, even a valid {}.
        bool raw;
        std::string error;  // "" when the body is taken
    };
    // Also the start of the NUL messages, which add the offset of the byte: {"a":1} is 7 bytes
    // long, so a NUL right after it is at offset 7.
    const std::string not_object = "invalid arguments for `dialog:open`: expected a JSON object";
    const std::string too_deep = "invalid arguments for `dialog:open`: JSON nested deeper than 512 levels";
    // The enclosing object is a level too: 1 + 511 lists makes 512 and passes, 1 + 512 does not.
    // In the mixed row, 300 objects and 300 lists are each under the limit but make 600 together.
    // That text is not valid JSON either, yet the expected error is the depth, so the depth must
    // be judged ahead of the syntax.
    const std::vector<Row> rows = {
        {"empty body is no arguments", "", false, ""},
        {"an object", R"({"a":1})", false, ""},
        {"a list", "[1]", false, not_object},
        {"not JSON", "{", false, not_object},
        {"raw bytes", "{}", true, not_object},
        // The JSON reader stops at a NUL: what follows must not be ignored.
        {"bytes after a NUL", std::string(R"({"a":1})") + '\0' + "garbage", false,
         not_object + ", found a NUL byte at offset 7"},
        {"a NUL alone after the object", std::string("{}") + '\0', false, not_object + ", found a NUL byte at offset 2"},
        // Writing a value back as JSON recurses once a level.
        {"512 levels, the object included", R"({"p":)" + nested(511) + "}", false, ""},
        {"513 levels", R"({"p":)" + nested(512) + "}", false, too_deep},
        {"47,000 levels", R"({"p":)" + nested(47'000) + "}", false, too_deep},
        {"objects count as much as lists", std::string(300, '{') + std::string(300, ' ') + nested(300), false, too_deep},
        {"brackets in a text do not count", R"({"p":")" + std::string(1000, '[') + R"(\"]"})", false, ""},
        {"an escaped quote does not end the text", R"({"p":"\"[[[[", "q":)" + nested(511) + "}", false, ""},
    };
    for (const auto& r : rows) {
        auto got = object_args("dialog:open", r.body, r.raw);
        EXPECT_EQ(got.has_value(), r.error.empty()) << r.name;
        EXPECT_EQ(got.error(), r.error) << r.name;
    }
}

// A field of the wrong kind refuses the whole call instead of falling back to a default, and the
// message names both the field and the command.
TEST(DialogArgs, OpenAndSave) {
    auto open = parse_open(parse(R"({"title":"Ouvrir une figure","filters":[{"name":"Figures","extensions":["vtj"]}],
                                     "multiple":false,"directory":false})"));
    ASSERT_TRUE(open) << open.error();
    EXPECT_EQ(open->title, "Ouvrir une figure");
    ASSERT_EQ(open->filters.size(), 1u);
    EXPECT_EQ(open->filters[0].extensions, std::vector<std::string>{"vtj"});

    // The star is kept as an ordinary extension at this stage; extension_pattern and
    // complete_extension are what give it the meaning of every file.
    auto save = parse_save(parse(R"({"title":"t","defaultPath":"figure.vtj","filters":[
        {"name":"Fichiers JPEG","extensions":["jpg","jpeg"]},{"name":"Tous","extensions":["*"]}]})"));
    ASSERT_TRUE(save) << save.error();
    EXPECT_EQ(save->default_path, "figure.vtj");
    EXPECT_EQ(save->filters[1].extensions, std::vector<std::string>{"*"});

    struct Row {
        const char* name;
        const char* args;
        const char* error;
    };
    // Faults inside a filter, such as an empty extension list or a number in it, are reported
    // against filters as a whole, with one text for them all.
    const std::vector<Row> bad = {
        {"title of another kind", R"({"title":5})", "invalid argument `title` for `dialog:open`: expected a text"},
        {"filters not a list", R"({"filters":{}})",
         "invalid argument `filters` for `dialog:open`: expected a list of {name, extensions: [texts]}"},
        {"filter without extensions", R"({"filters":[{"name":"x","extensions":[]}]})",
         "invalid argument `filters` for `dialog:open`: expected a list of {name, extensions: [texts]}"},
        {"extension not a text", R"({"filters":[{"name":"x","extensions":[1]}]})",
         "invalid argument `filters` for `dialog:open`: expected a list of {name, extensions: [texts]}"},
        {"multiple not a boolean", R"({"multiple":"yes"})",
         "invalid argument `multiple` for `dialog:open`: expected true or false"},
    };
    for (const auto& r : bad) {
        auto got = parse_open(parse(r.args));
        EXPECT_FALSE(got) << r.name;
        EXPECT_EQ(got.error(), r.error) << r.name;
    }
    // Same check as for the title, but the message must carry the save command's name and not the
    // open command's.
    EXPECT_EQ(parse_save(parse(R"({"defaultPath":[]})")).error(),
              "invalid argument `defaultPath` for `dialog:save`: expected a text");
}

// Buttons may be absent, an object keyed by role, or a list read by position. The result is in the
// order yes, no, cancel, whatever the order of the keys: the row with cancel first still begins
// with Role::Yes. The key ok is a second spelling of yes, so giving both is refused.
TEST(DialogArgs, MessageButtons) {
    using B = std::vector<Button>;
    struct Row {
        const char* name;
        const char* args;
        B buttons;  // empty: refused
    };
    const std::vector<Row> rows = {
        {"no buttons: one OK", R"({"message":"m"})", B{{Role::Yes, "OK"}}},
        {"yes and no", R"({"message":"m","buttons":{"no":"Non","yes":"Oui"}})", B{{Role::Yes, "Oui"}, {Role::No, "Non"}}},
        {"three named", R"({"message":"m","buttons":{"cancel":"Annuler","no":"Enregistrer sous","yes":"Enregistrer"}})",
         B{{Role::Yes, "Enregistrer"}, {Role::No, "Enregistrer sous"}, {Role::Cancel, "Annuler"}}},
        {"ok and cancel", R"({"message":"m","buttons":{"ok":"D'accord","cancel":"Annuler"}})",
         B{{Role::Yes, "D'accord"}, {Role::Cancel, "Annuler"}}},
        {"a list gives yes, no, cancel in order", R"({"message":"m","buttons":["a","b","c"]})",
         B{{Role::Yes, "a"}, {Role::No, "b"}, {Role::Cancel, "c"}}},
        {"four labels", R"({"message":"m","buttons":["a","b","c","d"]})", B{}},
        {"an empty list", R"({"message":"m","buttons":[]})", B{}},
        {"a label that is not a text", R"({"message":"m","buttons":{"yes":1}})", B{}},
        {"an empty label", R"({"message":"m","buttons":["", "b"]})", B{}},
        {"an unknown button", R"({"message":"m","buttons":{"maybe":"Peut-être"}})", B{}},
        {"yes and ok together", R"({"message":"m","buttons":{"yes":"a","ok":"b"}})", B{}},
        {"buttons as a text", R"({"message":"m","buttons":"YesNo"})", B{}},
    };
    for (const auto& r : rows) {
        auto got = parse_message(parse(r.args));
        // An empty list can mark a refusal because no accepted message has zero buttons: leaving
        // them out gives one OK, and an empty list is itself refused.
        if (r.buttons.empty()) {
            EXPECT_FALSE(got) << r.name;
            EXPECT_EQ(got.error(),
                      "invalid argument `buttons` for `dialog:message`: expected {yes?, no?, cancel?} or a list of one "
                      "to three labels")
                << r.name;
            continue;
        }
        ASSERT_TRUE(got) << r.name << ": " << got.error();
        // Stops the test on a different count, since the loop below indexes the result by the
        // row's length.
        ASSERT_EQ(got->buttons.size(), r.buttons.size()) << r.name;
        for (std::size_t i = 0; i < r.buttons.size(); ++i) {
            EXPECT_EQ(got->buttons[i].role, r.buttons[i].role) << r.name;
            EXPECT_EQ(got->buttons[i].label, r.buttons[i].label) << r.name;
        }
    }
    // The message is the one field that cannot be left out here; a title alone is not enough.
    EXPECT_EQ(parse_message(parse(R"({"title":"t"})")).error(),
              "invalid argument `message` for `dialog:message`: expected a text");
    EXPECT_EQ(parse_message(parse(R"({"message":"m","kind":"question"})")).error(),
              R"(invalid argument `kind` for `dialog:message`: expected "info", "warning" or "error")");
    EXPECT_EQ(parse_message(parse(R"({"message":"m","kind":"warning"})"))->kind, MessageKind::Warning);
}

// The extension must match as literal text after a dot, in any letter case. So a? must not match
// x.ab although ? is a wildcard in GTK patterns, and avtj fails for want of the dot. Only the star
// stands for any name, even one without a dot such as notes.
TEST(DialogRules, FilterPatternsMatchAnyLetterCase) {
    struct Row {
        const char* extension;
        const char* file;
        bool matches;
    };
    const std::vector<Row> rows = {
        {"vtj", "Figure.VTJ", true}, {"vtj", "a.vtj", true},     {"vtj", "a.VtJ", true},   {"vtj", "a.vtjx", false},
        {"vtj", "avtj", false},      {"vtj", "a.vtc", false},    {"*", "notes", true},     {"tar.gz", "a.TAR.GZ", true},
        {"jpeg", "photo.JPEG", true}, {"c++", "x.C++", true},    {"a?", "x.ab", false},    {"a?", "x.A?", true},
    };
    // Each row builds its own filter, because patterns add up in a filter and one from an earlier
    // row could match for a later one. A new filter starts with a floating reference; sinking it
    // gives the pointer a reference of its own to release.
    for (const auto& r : rows) {
        // GTK's own matcher decides, as in the chooser.
        std::unique_ptr<GtkFileFilter, decltype(&g_object_unref)> filter(
            GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())), g_object_unref);
        gtk_file_filter_add_pattern(filter.get(), extension_pattern(r.extension).c_str());
        GtkFileFilterInfo info{};
        // Tells GTK which fields are filled in. Patterns are matched against the display name, and
        // without this flag GTK would skip the pattern and match nothing.
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = r.file;
        EXPECT_EQ(gtk_file_filter_filter(filter.get(), &info) != FALSE, r.matches)
            << r.extension << " / " << r.file << " pattern " << extension_pattern(r.extension);
    }
}

// An extension is added only when the last part of the path has none, and it is the first one of
// the filter: photo with jpg and jpeg becomes photo.jpg. The dot in /home/u.v is before the last
// slash, and the one in .figure begins the name, so neither counts as an extension.
TEST(DialogRules, SavedNameGetsTheChosenFiltersExtension) {
    const FileFilter vtj{"Figures", {"vtj"}}, jpg{"JPEG", {"jpg", "jpeg"}}, all{"Tous", {"*"}};
    struct Row {
        const char* name;
        std::string path;
        FileFilter filter;
        std::string want;
    };
    const std::vector<Row> rows = {
        {"typed without extension", "/home/u/figure", vtj, "/home/u/figure.vtj"},
        {"already has it", "/home/u/figure.vtj", vtj, "/home/u/figure.vtj"},
        {"another extension is the user's choice", "/home/u/figure.txt", vtj, "/home/u/figure.txt"},
        {"first of several", "/tmp/photo", jpg, "/tmp/photo.jpg"},
        {"every file: left alone", "/tmp/photo", all, "/tmp/photo"},
        {"a hidden name has no extension", "/home/u/.figure", vtj, "/home/u/.figure.vtj"},
        {"a dot in a folder is not an extension", "/home/u.v/figure", vtj, "/home/u.v/figure.vtj"},
    };
    for (const auto& r : rows) EXPECT_EQ(complete_extension(r.path, r.filter), r.want) << r.name;
}

// The page gets back the label it supplied, not a role. Closing the dialog counts as cancel if
// there is such a button, else as no, else there is no answer: with Oui and Non it gives Non, with
// a lone OK it gives nothing.
TEST(DialogRules, MessageAnswerIsTheLabelUsed) {
    const std::vector<Button> three = {{Role::Yes, "Enregistrer"}, {Role::No, "Enregistrer sous"}, {Role::Cancel, "Annuler"}};
    const std::vector<Button> two = {{Role::Yes, "Oui"}, {Role::No, "Non"}};
    const std::vector<Button> one = {{Role::Yes, "OK"}};
    struct Row {
        const char* name;
        const std::vector<Button>* buttons;
        // Nothing when the dialog was closed without using a button.
        std::optional<Role> used;
        std::optional<std::string> want;
    };
    const std::vector<Row> rows = {
        {"yes", &three, Role::Yes, "Enregistrer"},
        {"no", &three, Role::No, "Enregistrer sous"},
        {"cancel", &three, Role::Cancel, "Annuler"},
        {"closed with a cancel button", &three, std::nullopt, "Annuler"},
        {"closed with yes and no", &two, std::nullopt, "Non"},
        {"closed with one button", &one, std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(message_answer(*r.buttons, r.used), r.want) << r.name;
    // GTK reads a single underscore in a mnemonic label as the mark of a shortcut key and hides
    // it; doubling it makes it show as typed.
    EXPECT_EQ(literal_label("Save_as"), "Save__as");
}

// Levels are the whole numbers 1 to 5, from error down to trace, or lower-case names. 2.5 is
// refused, not rounded, and INFO is not taken for info. The location may be left out, but when
// present it must be a text.
TEST(LogArgs, LevelsMessageAndLocation) {
    using L = wshell::logging::Level;
    struct Row {
        const char* args;
        std::optional<L> level;  // nothing: refused
    };
    const std::vector<Row> rows = {
        {R"({"level":1,"message":"m"})", L::Error},   {R"({"level":5,"message":"m"})", L::Trace},
        {R"({"level":"warn","message":"m"})", L::Warn}, {R"({"level":"info","message":"m"})", L::Info},
        {R"({"level":0,"message":"m"})", std::nullopt}, {R"({"level":6,"message":"m"})", std::nullopt},
        {R"({"level":2.5,"message":"m"})", std::nullopt}, {R"({"level":"INFO","message":"m"})", std::nullopt},
        {R"({"message":"m"})", std::nullopt},           {R"({"level":3})", std::nullopt},
        {R"({"level":3,"message":7})", std::nullopt},   {R"({"level":3,"message":"m","location":1})", std::nullopt},
    };
    for (const auto& r : rows) {
        auto got = parse_log(parse(r.args));
        // Reduces the result to its level or nothing, so a refusal and a wrong level both fail in
        // the same comparison.
        EXPECT_EQ(got ? std::optional<L>(got->level) : std::nullopt, r.level) << r.args;
    }
    auto full = parse_log(parse(R"({"level":3,"message":"[updater] début","location":"/assets/a.js:3"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->message, "[updater] début");
    EXPECT_EQ(full->location, "/assets/a.js:3");
}

TEST(WebviewArgs, OnlyPagesOfTheOwnOrigin) {
    struct Row {
        const char* name;
        const char* args;
        bool ok;
    };
    const std::vector<Row> rows = {
        {"help page", R"({"label":"help","url":"/aide/fr/index.html","title":"Aide Veltrisca"})", true},
        {"relative path", R"({"label":"help","url":"aide/en/index.html"})", true},
        {"own origin spelled out", R"({"label":"help","url":"vlt://localhost/aide/index.html"})", true},
        {"size", R"({"label":"help","url":"/a.html","width":400,"height":300})", true},
        {"another site", R"({"label":"help","url":"https://example.com/"})", false},
        {"a look-alike origin", R"({"label":"help","url":"vlt://localhost.evil/x"})", false},
        {"a file", R"({"label":"help","url":"file:///etc/passwd"})", false},
        {"protocol-relative", R"({"label":"help","url":"//example.com/x"})", false},
        {"no label", R"({"url":"/a.html"})", false},
        {"empty label", R"({"label":"","url":"/a.html"})", false},
        {"zero width", R"({"label":"h","width":0})", false},
        {"size as text", R"({"label":"h","height":"300"})", false},
    };
    for (const auto& r : rows) {
        auto got = parse_webview_window(parse(r.args));
        EXPECT_EQ(got.has_value(), r.ok) << r.name << ": " << got.error();
    }
    // The URL comes back as it was given, without the origin put in front, and each missing size
    // takes its default separately: a width of 400 does not change the height.
    auto help = parse_webview_window(parse(R"({"label":"help","url":"/aide/fr/index.html","title":"Aide","width":400})"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->label, "help");
    EXPECT_EQ(help->url, "/aide/fr/index.html");
    EXPECT_EQ(help->title, "Aide");
    EXPECT_EQ(help->width, 400);
    EXPECT_EQ(help->height, 600);  // the window default
}

// Damage in the file is not reported: an entry that cannot be read whole is dropped and the others
// are kept, so a file that is not an object gives an empty map.
TEST(WindowStateFile, RoundTripAndDamagedFiles) {
    // The fields are x, y, width, height and maximized. The negative y matters, as a window on a
    // monitor above or left of the first has negative coordinates.
    const StateMap states = {{"main", {10, -20, 900, 700, true}}, {"other", {0, 0, 1, 1, false}}};
    EXPECT_EQ(parse_state_file(state_file_text(states)), states);

    struct Row {
        const char* name;
        const char* text;
        std::size_t entries;
    };
    // An entry counts only if all five fields are present and of the right kind. 1e12 does not fit
    // a 32-bit integer, and the entry is dropped instead of keeping a cut-down number.
    const std::vector<Row> rows = {
        {"not JSON", "{", 0},
        {"not an object", "[1]", 0},
        {"an entry missing a field", R"({"main":{"x":1,"y":2,"width":3,"maximized":false}})", 0},
        {"a field of another kind", R"({"main":{"x":"1","y":2,"width":3,"height":4,"maximized":false}})", 0},
        {"an absurd number", R"({"main":{"x":1e12,"y":2,"width":3,"height":4,"maximized":false}})", 0},
        {"one good, one bad", R"({"a":{"x":1,"y":2,"width":3,"height":4,"maximized":false},"b":5})", 1},
    };
    for (const auto& r : rows) EXPECT_EQ(parse_state_file(r.text).size(), r.entries) << r.name;
}

TEST(WindowStateFile, MergeTakesOnlyFlaggedProperties) {
    // The two states differ in every field, so a field taken from the wrong side shows up.
    const WindowState stored{1, 2, 3, 4, true}, now{10, 20, 30, 40, false};
    struct Row {
        unsigned flags;
        WindowState want;
    };
    // Each flag moves one group of fields: the size flag takes 30 and 40 from now and leaves 1, 2
    // and true as stored. With no flag the stored state is unchanged.
    const std::vector<Row> rows = {
        {kStateAll, now},
        {kStateSize, {1, 2, 30, 40, true}},
        {kStatePosition, {10, 20, 3, 4, true}},
        {kStateMaximized, {1, 2, 3, 4, false}},
        {0, stored},
    };
    for (const auto& r : rows) EXPECT_EQ(merge_state(stored, now, r.flags), r.want) << r.flags;
}

// Some part of the window must overlap a monitor; a shared edge is not enough. At x = -700 a
// window 800 wide reaches x = 100 and passes, while at x = 1280 it begins exactly where the first
// monitor ends and fails.
TEST(WindowStateFile, PlaceMustLieOnAScreen) {
    const std::vector<Rect> one = {{0, 0, 1280, 1024}};
    // The second monitor begins at x = 1280, right of the first, so a window at x = 1500 is
    // visible only while this one is connected.
    const std::vector<Rect> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Row {
        const char* name;
        WindowState state;
        // Null stands for an empty list of monitors, replaced by none in the loop.
        const std::vector<Rect>* monitors;
        bool on;
    };
    const std::vector<Row> rows = {
        {"inside", {100, 100, 800, 600, false}, &one, true},
        {"partly off the left", {-700, 100, 800, 600, false}, &one, true},
        {"on a monitor that is gone", {1500, 100, 800, 600, false}, &one, false},
        {"on the second monitor", {1500, 100, 800, 600, false}, &two, true},
        {"far below", {100, 5000, 800, 600, false}, &two, false},
        {"touching the edge only", {1280, 0, 100, 100, false}, &one, false},
        {"no monitors known", {0, 0, 10, 10, false}, nullptr, false},
    };
    const std::vector<Rect> none;
    for (const auto& r : rows) EXPECT_EQ(lies_on_a_screen(r.state, r.monitors ? *r.monitors : none), r.on) << r.name;
}

// Linux adds " (deleted)" to the target of a process's executable link once the file has been
// removed or replaced, as an upgrade does while the program runs. Without cutting it off, the path
// would name no file.
TEST(ProcessRules, ExecutableFromLink) {
    EXPECT_EQ(executable_from_link("/usr/bin/veltrisca"), "/usr/bin/veltrisca");
    EXPECT_EQ(executable_from_link("/usr/bin/veltrisca (deleted)"), "/usr/bin/veltrisca");
}

// The position is divided by the zoom: 300 and 150 at 1.5 become 200 and 100. A zoom of 0 counts
// as 1, which avoids a division by zero.
TEST(DropRules, PayloadInCssPixels) {
    struct Row {
        double zoom;
        // Compared as text, so the order of the keys, the .0 on whole numbers and the unescaped é
        // are all part of what is checked.
        const char* want;
    };
    const std::vector<Row> rows = {
        {1, R"({"paths":["/a/é.vtj","/b"],"position":{"x":300.0,"y":150.0}})"},
        {1.5, R"({"paths":["/a/é.vtj","/b"],"position":{"x":200.0,"y":100.0}})"},
        {0, R"({"paths":["/a/é.vtj","/b"],"position":{"x":300.0,"y":150.0}})"},
    };
    for (const auto& r : rows) EXPECT_EQ(drop_payload({"/a/é.vtj", "/b"}, 300, 150, r.zoom), r.want) << r.zoom;
}

}  // namespace
