/*
 * Checks how launch arguments become a list of figure paths and how that list reaches the page.
 * Arguments are filtered by extension, joined to the folder of the launch and turned into valid
 * UTF-8. The batches then wait in a pending list, kept in the app's state behind a mutex, until
 * the page first pulls them; from then on each batch is sent as an event. The fakes record events
 * and window calls, so the tests can compare order and content without a real window.
 */
#include "fake_app.h"
#include "lib/opened_files.h"
#include "wshell/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Notes the focusing steps in the order they are made, so a test can compare the whole sequence.
// Changes of title and destruction are not noted.
class FakeWindow : public wshell::Window {
public:
    // A window whose window manager refuses the steps looks the same from
    // here: the steps report nothing, and every one is still made.
    explicit FakeWindow(bool refused) : refused(refused) {}
    const std::string& label() const override { return label_; }
    void unminimize() override { calls.push_back("unminimize"); }
    void show() override { calls.push_back("show"); }
    void set_focus() override { calls.push_back("set_focus"); }
    void set_title(const std::string&) override {}
    void destroy() override {}
    Strings calls;
    const bool refused;

private:
    std::string label_ = "main";
};

// lock_held is measured during the emit call itself, as it could not be found out afterwards.
struct Event {
    std::string name, payload;
    bool lock_held;
};

class FakeApp : public BaseFakeApp {
public:
    // With manage set to false the pending list is left out of the app's state, which is the case
    // the last test needs. emit looks that state up, so a test that expects events has to keep the
    // default.
    explicit FakeApp(bool manage = true) {
        if (manage) states_[typeid(vlt::PendingFilesLock)] = std::make_shared<vlt::PendingFilesLock>();
    }
    wshell::Result<void> emit(std::string_view event, std::string_view payload) override {
        // Whether the pending list's mutex is held while we are called.
        auto& m = state<vlt::PendingFilesLock>().mutex;
        // The attempt is made on another thread because a thread that owns a std::mutex must not
        // call try_lock on it. launch::async forces a real thread; a deferred call would run on
        // this one inside get().
        bool held = std::async(std::launch::async, [&m] {
                        if (!m.try_lock()) return true;
                        // A successful try_lock has taken the mutex, so it is given back before
                        // the answer is returned.
                        m.unlock();
                        return false;
                    }).get();
        // Noted before the error is returned, so a failed emit leaves an event too. The views are
        // copied into strings, since they need not outlive the call.
        events.push_back({std::string(event), std::string(payload), held});
        if (emit_error) return wshell::fail(*emit_error);
        return {};
    }
    // Gives null for other labels, and for "main" as well until a test has set a window.
    wshell::Window* window(std::string_view label) override { return label == "main" ? main.get() : nullptr; }

    std::vector<Event> events;
    std::optional<std::string> emit_error;
    std::unique_ptr<FakeWindow> main;
};

// Only the last component counts, and it needs something before the dot of the extension: "..vtj"
// has "." there and passes, ".vtj" has nothing and does not. The name may hold bad bytes, the
// extension may not. A full-width letter is not taken for the plain one.
TEST(OpenedFiles, IsFigureFile) {
    struct Row {
        const char* name;
        std::string path;
        bool figure;
    };
    const std::vector<Row> rows = {
        {"upper-case extension", "Figure.VTJ", true},
        {"mixed case, several dots", "a.b.Vtc", true},
        {"absolute path", "/home/u/fig.vtj", true},
        {"a dot that is not first", "..vtj", true},
        {"name that is not UTF-8, extension that is", "\xff\xfe.vtj", true},
        {"trailing separator is not a component", "dir/fig.vtc/", true},
        {"backup suffix", "figure.vtj.bak", false},
        {"longer extension", "figure.vtjx", false},
        {"no extension", "figure", false},
        {"only a dot and the extension", ".vtj", false},
        {"only a dot and the extension, in a folder", "/home/u/.vtc", false},
        {"name ending in a dot", "figure.", false},
        {"dot in a folder name only", "dir.vtj/figure", false},
        {"extension that is not UTF-8", "figure.vt\xff", false},
        {"extension with a bad byte after the letters", "figure.vtj\xff", false},
        {"full-width letter", "figure.\xef\xbd\x96tj", false},
        {"empty", "", false},
        {"parent folder", "a.vtj/..", false},
    };
    for (const auto& r : rows) EXPECT_EQ(vlt::is_figure_file(r.path), r.figure) << r.name;
}

TEST(OpenedFiles, ValidUtf8Replacement) {
    struct Row {
        const char* name;
        std::string in, out;
    };
    // The three bytes of U+FFFD in UTF-8.
    const std::string R = "\xEF\xBF\xBD";
    // A sequence that starts well and breaks off counts as one error: "\xe2\x82" before "z" gives
    // one replacement. Where the second byte already rules the sequence out, as with "\xed\xa0",
    // the first byte is replaced alone and each byte left over is an error of its own, which makes
    // three for the surrogate.
    const std::vector<Row> rows = {
        {"valid text stays", "caf\xc3\xa9/\xe2\x82\xac.vtj", "caf\xc3\xa9/\xe2\x82\xac.vtj"},
        {"lone continuation byte", "a\x80z", "a" + R + "z"},
        {"truncated sequence is one replacement", "a\xe2\x82z", "a" + R + "z"},
        {"overlong form: each byte", "\xc0\xaf", R + R},
        {"surrogate: each byte", "\xed\xa0\x80", R + R + R},
        {"beyond U+10FFFF: each byte", "\xf4\x90\x80\x80", R + R + R + R},
        {"truncated at the end", "x\xf0\x9f\x98", "x" + R},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(wshell::to_valid_utf8(r.in), r.out) << r.name;
        // Text counts as valid exactly when the replacement leaves it unchanged, which ties the
        // two functions together.
        EXPECT_EQ(wshell::is_valid_utf8(r.in), r.in == r.out) << r.name;
    }
}

// Joining only puts the base in front: ".." is not resolved and duplicates are not merged. The
// extension is judged on the original bytes, so "a.vt\xe9" is dropped, while a bad byte in the
// name or in the base is replaced and the path kept.
TEST(OpenedFiles, Selection) {
    struct Row {
        const char* name;
        Strings candidates;
        std::string base;
        Strings selected;
    };
    const std::vector<Row> rows = {
        {"relative path with a sub-folder is joined", {"sub/a.vtj"}, "/home/u", {"/home/u/sub/a.vtj"}},
        {"absolute path stays", {"/x/a.vtc"}, "/home/u", {"/x/a.vtc"}},
        {"parent component is kept", {"../a.vtj"}, "/home/u", {"/home/u/../a.vtj"}},
        {"other files are dropped, order kept", {"b.vtc", "notes.txt", "--new-instance", "a.vtj"}, "/w",
         {"/w/b.vtc", "/w/a.vtj"}},
        {"the same file twice stays twice", {"a.vtj", "a.vtj"}, "/w", {"/w/a.vtj", "/w/a.vtj"}},
        {"empty base leaves relative paths relative", {"sub/a.vtj"}, "", {"sub/a.vtj"}},
        {"bytes that are not UTF-8 become U+FFFD", {"caf\xe9.vtj"}, "/w", {"/w/caf\xEF\xBF\xBD.vtj"}},
        {"a base that is not UTF-8 too", {"a.vtj"}, "/\xff", {"/\xEF\xBF\xBD/a.vtj"}},
        {"an extension that is not UTF-8 is dropped", {"a.vt\xe9"}, "/w", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(vlt::select_opened_files(r.candidates, r.base), r.selected) << r.name;
}

// The first argument is the program and is skipped even when it ends in ".vtj". The values of the
// log options end in ".vtj" on purpose: without the option parsing they would pass as figures.
TEST(OpenedFiles, ForwardedCommandLineIgnoresLogOptions) {
    struct Row {
        const char* name;
        Strings args;
        std::string cwd;
        Strings selected;
    };
    const std::vector<Row> rows = {
        {"joined to the second launch's folder", {"prog", "sub/a.vtj"}, "/second", {"/second/sub/a.vtj"}},
        {"program path is never selected", {"/opt/x.vtj"}, "/w", {}},
        {"--debug and --log=... are consumed", {"prog", "--debug", "--log=l.vtj", "a.vtj"}, "/w", {"/w/a.vtj"}},
        {"the path after --log is consumed even when it is a figure", {"prog", "--log", "x.vtj", "a.vtc"}, "/w",
         {"/w/a.vtc"}},
        {"no arguments", {}, "/w", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(vlt::parse_forwarded_command_line(r.args, r.cwd), r.selected) << r.name;
}

// Before the first pull, batches are added to the list in the order they arrive, from the first
// launch and from later ones alike. The pull empties the list and switches to events.
TEST(OpenedFiles, QueuedUntilThePullThenEmittedUnderTheLock) {
    FakeApp app;
    vlt::hand_over_command_line(app, {"prog", "first.vtj", "skip.txt"}, "/w");
    vlt::on_second_instance(app, {"prog", "--debug", "second.vtc"}, "/other");
    // An empty batch must neither add an entry nor cause an event.
    vlt::hand_over_files(app, {});
    EXPECT_TRUE(app.events.empty());

    EXPECT_EQ(vlt::take_pending_files(app), (Strings{"/w/first.vtj", "/other/second.vtc"}));
    EXPECT_TRUE(vlt::take_pending_files(app).empty()) << "a second pull (page reload) gets nothing";

    vlt::on_second_instance(app, {"prog", "a.vtj", "b.vtc"}, "/x");
    vlt::on_second_instance(app, {"prog", "readme.txt"}, "/x");  // no figure: no event
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].name, "open-files");
    EXPECT_EQ(app.events[0].payload, R"(["/x/a.vtj","/x/b.vtc"])");
    // A pull that needs the same mutex has to wait until the emit is over.
    EXPECT_TRUE(app.events[0].lock_held);
    EXPECT_TRUE(vlt::take_pending_files(app).empty()) << "emitted batches are not queued as well";
}

TEST(OpenedFiles, FailedEmitIsReportedAndTheBatchDropped) {
    FakeApp app;
    // The first pull switches from queueing to events. Without it the batch would be queued and
    // emit, with its error, would not be reached.
    vlt::take_pending_files(app);
    app.emit_error = "no web view";
    testing::internal::CaptureStderr();
    vlt::hand_over_files(app, {"/x/a.vtj"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "impossible d'envoyer les fichiers à ouvrir au js : no web view\n");
    // The failed batch is not put back into the list, so a later pull does not deliver it.
    EXPECT_TRUE(vlt::take_pending_files(app).empty());
}

// The window is brought forward on a second launch even when no file came with it. Without a main
// window the call has to return quietly.
TEST(OpenedFiles, FocusMainWindow) {
    struct Row {
        const char* name;
        bool window, fail;
    };
    const std::vector<Row> rows = {
        {"all three steps in order", true, false},
        {"a step the window manager refuses does not stop the next", true, true},
        {"no window: nothing", false, false},
    };
    for (const auto& r : rows) {
        FakeApp app;
        if (r.window) app.main = std::make_unique<FakeWindow>(r.fail);
        vlt::on_second_instance(app, {"prog"}, "/w");  // a launch without files still focuses
        if (r.window) {
            EXPECT_THAT(app.main->calls, testing::ElementsAre("unminimize", "show", "set_focus")) << r.name;
        }
        EXPECT_TRUE(app.events.empty()) << r.name;
    }
}

// Without the pending list in the app's state, handing over files must do nothing and a pull must
// give an empty list, with no failure in either.
TEST(OpenedFiles, UnmanagedStateDropsQuietly) {
    FakeApp app(false);
    vlt::hand_over_files(app, {"/x/a.vtj"});
    EXPECT_TRUE(vlt::take_pending_files(app).empty());
}

}  // namespace
