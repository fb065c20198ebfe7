// A large body of a path and bytes put together from its parts, and the
// parts that are refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "wshell/binary_form.h"

namespace {

using wshell::Assembly;
using wshell::PartOf;
using Step = Assembly::Step;

// A body of a path and bytes, as the page makes it.
std::string body_of(const std::string& path, const std::string& bytes) {
    std::string body;
    for (std::size_t n : {path.size(), bytes.size()})
        for (int shift = 0; shift < 32; shift += 8) body += static_cast<char>((n >> shift) & 0xFF);
    return body + path + bytes;
}

TEST(BinaryForm, PartsNamedByAContentType) {
    struct Row {
        const char* name;
        std::optional<std::string_view> transfer, at;
        std::optional<PartOf> part;
    };
    const Row rows[] = {
        {"a first part", "7", std::nullopt, PartOf{7, std::nullopt}},
        {"a later part", "4294967295", "4194304", PartOf{4294967295u, 4194304}},
        {"no transfer", std::nullopt, "0", std::nullopt},
        {"a transfer beyond 32 bits", "4294967296", std::nullopt, std::nullopt},
        {"a negative transfer", "-1", std::nullopt, std::nullopt},
        {"an empty transfer", "", std::nullopt, std::nullopt},
        {"a place that is no number", "7", "4k", std::nullopt},
        {"an empty place", "7", "", std::nullopt},
        {"a place with a sign", "7", "+4", std::nullopt},
    };
    for (const Row& r : rows) {
        const auto part = wshell::part_of(r.transfer, r.at);
        ASSERT_EQ(part.has_value(), r.part.has_value()) << r.name;
        if (part) {
            EXPECT_EQ(part->transfer, r.part->transfer) << r.name;
            EXPECT_EQ(part->at, r.part->at) << r.name;
        }
    }
}

// The parts of one body, cut after the given lengths, in order.
std::vector<std::string> cut(const std::string& body, const std::vector<std::size_t>& ends) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t end : ends) {
        parts.push_back(body.substr(from, end - from));
        from = end;
    }
    parts.push_back(body.substr(from));
    return parts;
}

TEST(BinaryForm, PartsInOrderMakeTheWholeBody) {
    const std::string body = body_of("/tmp/carré.vtj", std::string(1000, '\xAB') + std::string("\x00\x01", 2));
    struct Row {
        const char* name;
        std::vector<std::size_t> ends;  // where each part but the last ends
    };
    const Row rows[] = {
        {"one part", {}},
        {"the head alone first", {8}},
        {"cut inside the path", {12, 600}},
        {"parts of one byte at the end", {body.size() - 2, body.size() - 1}},
    };
    for (const Row& r : rows) {
        const auto parts = cut(body, r.ends);
        auto [step, assembly] = Assembly::start(3, parts[0]);
        ASSERT_TRUE(assembly) << r.name;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            ASSERT_EQ(step, Step::more) << r.name << " part " << i;
            step = assembly->add(PartOf{3, r.ends[i - 1]}, parts[i]);
        }
        EXPECT_EQ(step, Step::complete) << r.name;
        EXPECT_EQ(assembly->take(), body) << r.name;
    }
}

TEST(BinaryForm, FirstPartsThatAreRefused) {
    const std::string body = body_of("/tmp/a.vtj", "\x01\x02\x03");
    struct Row {
        const char* name;
        std::string first;
    };
    const Row rows[] = {
        {"empty", ""},
        {"shorter than the head", body.substr(0, 7)},
        {"longer than it announces", body + "x"},
    };
    for (const Row& r : rows) {
        auto [step, assembly] = Assembly::start(1, r.first);
        EXPECT_EQ(step, Step::refused) << r.name;
        EXPECT_FALSE(assembly) << r.name;
    }
}

// A part of the transfer that does not follow ends it: it and every part
// after it are refused, and the body so far is let go.
TEST(BinaryForm, PartsThatDoNotFollowEndTheTransfer) {
    const std::string body = body_of("/tmp/a.vtj", std::string(100, 'b'));
    const std::size_t first = 30;
    struct Row {
        const char* name;
        PartOf part;
        std::string bytes;
    };
    const Row rows[] = {
        {"a gap", {1, first + 1}, body.substr(first + 1, 10)},
        {"a part again", {1, 0}, body.substr(0, 10)},
        {"a place behind", {1, first - 1}, body.substr(first - 1, 10)},
        {"no place", {1, std::nullopt}, body.substr(first, 10)},
        {"an empty part", {1, first}, ""},
        {"beyond the announced length", {1, first}, body.substr(first) + "x"},
    };
    for (const Row& r : rows) {
        auto [step, assembly] = Assembly::start(1, body.substr(0, first));
        ASSERT_EQ(step, Step::more) << r.name;
        EXPECT_EQ(assembly->add(r.part, r.bytes), Step::refused) << r.name;
        EXPECT_LT(assembly->body().capacity(), first) << r.name;  // its room let go
        // Not even the part that would have followed is taken now.
        EXPECT_EQ(assembly->add({1, first}, body.substr(first)), Step::refused) << r.name;
        EXPECT_EQ(assembly->add({1, 0}, body), Step::refused) << r.name;
    }
}

// A part of another transfer (one that a page abandoned, or one that it
// began beside this one) changes nothing in this one.
TEST(BinaryForm, APartOfAnotherTransferLeavesThisOneAsItWas) {
    const std::string body = body_of("/tmp/a.vtj", std::string(100, 'b'));
    auto [step, assembly] = Assembly::start(1, body.substr(0, 30));
    ASSERT_EQ(step, Step::more);
    EXPECT_EQ(assembly->add({2, 30}, body.substr(30)), Step::refused);
    EXPECT_EQ(assembly->add({2, 0}, body), Step::refused);
    EXPECT_EQ(assembly->add({1, 30}, body.substr(30)), Step::complete);
    EXPECT_EQ(assembly->take(), body);
}

}  // namespace
