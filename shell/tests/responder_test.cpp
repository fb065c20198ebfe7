// A call is answered exactly once, whatever happens to its responder.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wshell/wshell.h"

namespace {

// Collects answers as lines of text in the order they come, so one comparison checks their number,
// order and content. The responders keep a pointer to this object, so it must outlive them and
// stay where it is.
struct Seen {
    std::vector<std::string> answers;
    wshell::Responder responder(const std::string& name) {
        return wshell::Responder([this, name](bool ok, std::string text) {
            answers.push_back(name + (ok ? " ok " : " error ") + text);
        });
    }
    // One that also takes an answer of raw bytes.
    wshell::Responder bytes_responder(const std::string& name) {
        // Only the size of a bytes answer is recorded: {1, 2, 3} becomes "a bytes 3".
        return wshell::Responder(
            [this, name](bool ok, std::string text) { answers.push_back(name + (ok ? " ok " : " error ") + text); },
            [this, name](std::vector<std::uint8_t> bytes) {
                answers.push_back(name + " bytes " + std::to_string(bytes.size()));
            });
    }
};

// Must equal the text that a dropped responder sends, since whole answers are compared.
constexpr const char* kDropped = "the call was dropped without an answer";

TEST(Responder, EveryCallIsAnsweredOnce) {
    struct Case {
        const char* what;
        // Responders made here are locals of the function, so their destructors have already
        // answered by the time the caller looks at the answers.
        std::function<void(Seen&)> run;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        {"destroyed unanswered", [](Seen& s) { auto r = s.responder("a"); },
         {std::string("a error ") + kDropped}},
        {"assigned over unanswered",
         [](Seen& s) {
             auto r = s.responder("a");
             // The assignment itself must answer the call it overwrites, which is why the error of
             // "a" comes before "b ok 1".
             r = s.responder("b");
             r.resolve("1");
         },
         {std::string("a error ") + kDropped, "b ok 1"}},
        {"assigned over answered",
         [](Seen& s) {
             auto r = s.responder("a");
             r.resolve("1");
             // "a" is already answered, so overwriting it adds nothing; "b" is dropped when the
             // function ends.
             r = s.responder("b");
         },
         {"a ok 1", std::string("b error ") + kDropped}},
        {"moved from, then destroyed",
         [](Seen& s) {
             auto r = s.responder("a");
             // The duty to answer moves along. Both objects are destroyed here, yet only one line
             // may appear, so the moved-from one has to stay silent.
             wshell::Responder other(std::move(r));
             other.reject("no");
         },
         {"a error no"}},
        {"answered twice", [](Seen& s) {
             auto r = s.responder("a");
             r.resolve("1");
             r.reject("no");
         },
         {"a ok 1"}},
        {"bytes, then anything else",
         [](Seen& s) {
             auto r = s.bytes_responder("a");
             r.resolve_bytes({1, 2, 3});
             r.resolve("1");
             r.resolve_bytes({4});
         },
         {"a bytes 3"}},
        {"bytes after a JSON answer", [](Seen& s) {
             auto r = s.bytes_responder("a");
             r.resolve("1");
             r.resolve_bytes({4});
         },
         {"a ok 1"}},
        {"bytes where the channel takes none", [](Seen& s) { s.responder("a").resolve_bytes({1}); },
         {"a error this channel takes no answer of raw bytes"}},
        {"bytes through a moved responder",
         [](Seen& s) {
             auto r = s.bytes_responder("a");
             // A default-made responder holds no call, so assigning over it must not produce an
             // answer.
             wshell::Responder other;
             other = std::move(r);
             other.resolve_bytes({1, 2});
         },
         {"a bytes 2"}},
    };
    for (const auto& c : cases) {
        Seen seen;
        c.run(seen);
        EXPECT_EQ(seen.answers, c.answers) << c.what;
    }
}

TEST(Responder, DroppingNeverThrows) {
    // Delivery fails (as queueing for the main loop may): neither the
    // destructor nor an assignment lets it out.
    auto throwing = [] { return wshell::Responder([](bool, std::string) { throw std::runtime_error("full"); }); };
    // The responder lives and dies inside the checked block, so its destructor runs there.
    // Destructors are noexcept unless declared otherwise, so an escaping exception would end the
    // whole test program.
    EXPECT_NO_THROW({ auto r = throwing(); });
    EXPECT_NO_THROW({
        auto r = throwing();
        r = wshell::Responder();
    });
}

}  // namespace
