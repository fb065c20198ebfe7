// A call is answered exactly once, whatever happens to its responder.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wshell/wshell.h"

namespace {

struct Seen {
    std::vector<std::string> answers;
    wshell::Responder responder(const std::string& name) {
        return wshell::Responder([this, name](bool ok, std::string text) {
            answers.push_back(name + (ok ? " ok " : " error ") + text);
        });
    }
};

constexpr const char* kDropped = "the call was dropped without an answer";

TEST(Responder, EveryCallIsAnsweredOnce) {
    struct Case {
        const char* what;
        std::function<void(Seen&)> run;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        {"destroyed unanswered", [](Seen& s) { auto r = s.responder("a"); },
         {std::string("a error ") + kDropped}},
        {"assigned over unanswered",
         [](Seen& s) {
             auto r = s.responder("a");
             r = s.responder("b");
             r.resolve("1");
         },
         {std::string("a error ") + kDropped, "b ok 1"}},
        {"assigned over answered",
         [](Seen& s) {
             auto r = s.responder("a");
             r.resolve("1");
             r = s.responder("b");
         },
         {"a ok 1", std::string("b error ") + kDropped}},
        {"moved from, then destroyed",
         [](Seen& s) {
             auto r = s.responder("a");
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
    EXPECT_NO_THROW({ auto r = throwing(); });
    EXPECT_NO_THROW({
        auto r = throwing();
        r = wshell::Responder();
    });
}

}  // namespace
