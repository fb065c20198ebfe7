// The answer stream that gives memory back as it is read: whatever the
// sizes of the reads, the reader gets every byte once, in order; the pages
// given back are only those already read.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "wshell/gtk/byte_stream.h"
#include "wshell/gtk/gobj.h"

namespace {

using wshell::gtk::GPtr;

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    return v;
}

TEST(ByteStream, GivesEveryByteOnceWhateverTheReadSizes) {
    struct Row {
        const char* name;
        std::size_t size;
        std::vector<std::size_t> reads;  // repeated until the end
    };
    const std::vector<Row> rows = {
        {"empty", 0, {4096}},
        {"one byte", 1, {4096}},
        {"reads of one page", 3 << 20, {4096}},
        {"reads across pages", (3 << 20) + 5, {1, 4095, 4097, (1 << 20) + 3}},
        {"one read larger than the whole", (1 << 20) + 1, {4 << 20}},
        {"reads of 64 KiB as the engine makes them", 5 << 20, {64 << 10}},
    };
    for (const Row& row : rows) {
        const std::vector<std::uint8_t> expected = pattern(row.size);
        GPtr<GInputStream> stream(wshell::gtk::releasing_input_stream(expected));
        std::vector<std::uint8_t> got;
        for (std::size_t i = 0;; ++i) {
            std::vector<std::uint8_t> buffer(row.reads[i % row.reads.size()]);
            const gssize n = g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr, nullptr);
            ASSERT_GE(n, 0) << row.name;
            if (n == 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ(got, expected) << row.name;
        EXPECT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr)) << row.name;
    }
}

}  // namespace
