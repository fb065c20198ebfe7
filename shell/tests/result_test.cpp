// The one result type: a value or the text of its failure, never both, and
// a value asked of a failure is refused with that text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wshell/result.h"

namespace {

using wshell::fail;
using wshell::Result;

// Both returns convert implicitly: the failure object and the plain string each become a Result.
Result<std::string> text_or_failure(bool ok) {
    if (!ok) return fail("no text here");
    return std::string("text");
}

TEST(Result, HoldsAValueOrAFailure) {
    struct Row {
        const char* what;
        Result<std::string> result;
        bool has_value;
        // `error` is also checked for successes, where it must be empty. Empty text therefore does
        // not prove success, as the last row shows; only has_value does. `value_or` holds the
        // value itself, or "other" for a failure.
        std::string error, value_or;
    };
    const std::vector<Row> rows = {
        {"value", text_or_failure(true), true, "", "text"},
        {"failure", text_or_failure(false), false, "no text here", "other"},
        {"empty value", Result<std::string>(std::string()), true, "", ""},
        {"failure with empty text", Result<std::string>(fail("")), false, "", "other"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.result.has_value(), r.has_value) << r.what;
        EXPECT_EQ(static_cast<bool>(r.result), r.has_value) << r.what;
        EXPECT_EQ(r.result.error(), r.error) << r.what;
        EXPECT_EQ(r.result.value_or("other"), r.value_or) << r.what;
        if (r.has_value)
            EXPECT_EQ(*r.result, r.value_or) << r.what;
        else
            EXPECT_THROW((void)r.result.value(), std::logic_error) << r.what;
    }
}

TEST(Result, AValueAskedOfAFailureNamesTheFailure) {
    try {
        (void)text_or_failure(false).value();
        // Reached only when value() returned instead of throwing.
        FAIL() << "a failure gave a value";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("no text here"), std::string::npos) << e.what();
    }
}

TEST(Result, CarriesWhatOnlyMoves) {
    Result<std::unique_ptr<int>> held(std::make_unique<int>(7));
    // The move applies before the dereference, so the value is taken out of an expiring result.
    // Dereferencing `held` directly would ask for a copy, which a unique_ptr refuses at compile
    // time.
    std::unique_ptr<int> taken = *std::move(held);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 7);
}

TEST(Result, VoidIsASuccessOrAFailure) {
    // With no value to pass, a default-made result means success.
    const Result<void> ok;
    const Result<void> failed = fail("not done");
    EXPECT_TRUE(ok);
    EXPECT_EQ(ok.error(), "");
    EXPECT_NO_THROW(ok.value());
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "not done");
    EXPECT_THROW(failed.value(), std::logic_error);
    // A failure passed on into a result of another type keeps its text.
    const Result<int> passed = failed.failure();
    EXPECT_EQ(passed.error(), "not done");
}

}  // namespace
