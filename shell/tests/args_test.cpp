/*
 * Checks how vlt::Args takes a command's named arguments out of its request body, as text or as a
 * list of bytes, and how it words a refusal. The table tests build a body, hand it to an Args and
 * compare the result, which holds either a value or an error. Across the tables, a syntax error
 * anywhere in the body also spoils arguments that are well formed themselves, while a member of
 * the wrong type leaves the others readable. The last test feeds the output of encode_byte_array
 * back through the same reader.
 */
#include "lib/args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kHead = "invalid args `path` for command `file_size`: ";

struct TextRow {
    const char* name;
    std::string body;
    // nullopt marks a row that must fail with the message in error.
    std::optional<std::string> value;
    std::string error;  // when no value
};

TEST(Args, TextArgument) {
    // Offsets count bytes from 0 and show where the text stops being JSON: {"path":"a" is 11 bytes
    // long, so its missing brace is reported at 11. A string that is not UTF-8 is reported at its
    // opening quote, 8, rather than at the bad byte, 9. With equal keys the type of the last one
    // counts, so the number before "b" does no harm. Floating point values are echoed in a normal
    // form, 1e3 as 1000.0.
    const std::vector<TextRow> rows = {
        {"string", R"({"path":"/a.vtj"})", "/a.vtj", ""},
        {"unused members ignored", R"({"x":[1,{"y":null}],"path":"a","z":true})", "a", ""},
        {"taken unchanged", R"({"path":"  a\tb "})", "  a\tb ", ""},
        {"escapes decoded", R"({"path":"\u00e9\ud83d\ude00\\\/\n"})", "\xC3\xA9\xF0\x9F\x98\x80\\/\n", ""},
        {"escaped key", R"({"p\u0061th":"a"})", "a", ""},
        {"last of equal keys wins", R"({"path":1,"path":"b"})", "b", ""},
        {"blanks around", " \n{ \"path\" :\t\"a\" }\r\n", "a", ""},
        {"missing", R"({})", std::nullopt, kHead + "command file_size missing required key path"},
        {"key compared exactly", R"({"Path":"a"})", std::nullopt, kHead + "command file_size missing required key path"},
        {"null", R"({"path":null})", std::nullopt, kHead + "invalid type: null, expected a string"},
        {"boolean", R"({"path":true})", std::nullopt, kHead + "invalid type: boolean `true`, expected a string"},
        {"false", R"({"path":false})", std::nullopt, kHead + "invalid type: boolean `false`, expected a string"},
        {"integer", R"({"path":5})", std::nullopt, kHead + "invalid type: integer `5`, expected a string"},
        {"negative", R"({"path":-7})", std::nullopt, kHead + "invalid type: integer `-7`, expected a string"},
        {"fraction", R"({"path":1.5})", std::nullopt, kHead + "invalid type: floating point `1.5`, expected a string"},
        {"exponent", R"({"path":1e3})", std::nullopt, kHead + "invalid type: floating point `1000.0`, expected a string"},
        {"sequence", R"({"path":[1]})", std::nullopt, kHead + "invalid type: sequence, expected a string"},
        {"map", R"({"path":{}})", std::nullopt, kHead + "invalid type: map, expected a string"},
        {"body is an array", R"(["a"])", std::nullopt, kHead + "invalid type: sequence, expected a map"},
        {"body is a string", R"("a")", std::nullopt, kHead + "invalid type: string \"a\", expected a map"},
        {"body is null", "null", std::nullopt, kHead + "invalid type: null, expected a map"},
        {"body is empty", "", std::nullopt, kHead + "invalid JSON: syntax error at offset 0, expected a map"},
        {"body unfinished", R"({"path":"a")", std::nullopt, kHead + "invalid JSON: syntax error at offset 11, expected a map"},
        {"trailing text", R"({"path":"a"} x)", std::nullopt, kHead + "invalid JSON: syntax error at offset 13, expected a map"},
        {"bad member elsewhere spoils the body", R"({"path":"a","x":[1,]})", std::nullopt,
         kHead + "invalid JSON: syntax error at offset 19, expected a map"},
        {"leading zero", R"({"path":"a","x":01})", std::nullopt, kHead + "invalid JSON: syntax error at offset 17, expected a map"},
        {"raw control character", "{\"path\":\"a\x01\"}", std::nullopt, kHead + "invalid JSON: syntax error at offset 10, expected a map"},
        {"lone surrogate", R"({"path":"\ud800"})", std::nullopt, kHead + "invalid JSON: syntax error at offset 15, expected a map"},
        {"string not UTF-8", "{\"path\":\"\xFF\"}", std::nullopt, kHead + "invalid JSON: syntax error at offset 8, expected a map"},
    };
    for (const auto& r : rows) {
        vlt::Args args("file_size", r.body, false);
        auto value = args.text("path");
        EXPECT_EQ(value ? std::optional(*value) : std::nullopt, r.value) << r.name;
        if (!r.value) {
            EXPECT_EQ(value.error(), r.error) << r.name;
        }
    }
}

TEST(Args, RawBytesPayload) {
    // The last argument marks the body as raw bytes, so asking for a key fails because of the
    // payload's kind and not with a JSON syntax error.
    vlt::Args args("shell_log", "\x01\x02", true);
    const auto message = args.text("message");
    EXPECT_FALSE(message);
    EXPECT_EQ(message.error(),
              "invalid args `message` for command `shell_log`: command shell_log expected a value for key message "
              "but the IPC call used a bytes payload");
}

TEST(Args, DeeplyNestedUnusedMemberIsScannedWithoutRecursion) {
    // A million arrays nested in a member that is not asked for: a scanner calling itself once per
    // level would run out of stack. The brackets balance, so the body is valid and path must still
    // come out.
    const std::string body = R"({"path":"a","x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
    vlt::Args args("file_size", body, false);
    EXPECT_EQ(*args.text("path"), "a");
}

struct BytesRow {
    const char* name;
    std::string bytes_json;
    std::optional<std::vector<std::uint8_t>> value;
    std::string fault;  // after the head
};

TEST(Args, ByteArrayArgument) {
    // An element must be written as an integer from 0 to 255: 1.0 and 1e2 are refused as floating
    // point although their values would fit. 99999999999999999999 lies above 2^64-1, so it is
    // taken as floating point and shown as 1e+20. Among several bad elements the first is
    // reported: [1,300,-1,"x"] names 300.
    const std::vector<BytesRow> rows = {
        {"empty", "[]", std::vector<std::uint8_t>{}, ""},
        {"limits", "[0,255,9,10,99,100]", std::vector<std::uint8_t>{0, 255, 9, 10, 99, 100}, ""},
        {"blanks everywhere", "[ 1 ,\n2\t, 3 ]", std::vector<std::uint8_t>{1, 2, 3}, ""},
        {"blank after a comma", "[1, 2,\n3]", std::vector<std::uint8_t>{1, 2, 3}, ""},
        {"bad element after a blank", "[1, 256]", std::nullopt, "invalid value: integer `256`, expected u8"},
        {"string after a blank", "[1, \"a\"]", std::nullopt, "invalid type: string \"a\", expected u8"},
        {"minus zero is zero", "[-0]", std::vector<std::uint8_t>{0}, ""},
        {"256", "[1,256]", std::nullopt, "invalid value: integer `256`, expected u8"},
        {"-1", "[-1]", std::nullopt, "invalid value: integer `-1`, expected u8"},
        {"long number", "[1000]", std::nullopt, "invalid value: integer `1000`, expected u8"},
        {"huge integer", "[99999999999999999999]", std::nullopt,
         "invalid type: floating point `1e+20`, expected u8"},
        {"fraction", "[1.5]", std::nullopt, "invalid type: floating point `1.5`, expected u8"},
        {"integral fraction", "[1.0]", std::nullopt, "invalid type: floating point `1.0`, expected u8"},
        {"exponent", "[1e2]", std::nullopt, "invalid type: floating point `100.0`, expected u8"},
        {"string", R"(["1"])", std::nullopt, "invalid type: string \"1\", expected u8"},
        {"null", "[null]", std::nullopt, "invalid type: null, expected u8"},
        {"boolean", "[false]", std::nullopt, "invalid type: boolean `false`, expected u8"},
        {"nested", "[[1]]", std::nullopt, "invalid type: sequence, expected u8"},
        {"map element", "[{}]", std::nullopt, "invalid type: map, expected u8"},
        {"first bad element wins", "[1,300,-1,\"x\"]", std::nullopt, "invalid value: integer `300`, expected u8"},
        {"not an array", R"("AQI=")", std::nullopt, "invalid type: string \"AQI=\", expected a sequence"},
        {"map", "{}", std::nullopt, "invalid type: map, expected a sequence"},
        {"null member", "null", std::nullopt, "invalid type: null, expected a sequence"},
        {"number member", "7", std::nullopt, "invalid type: integer `7`, expected a sequence"},
    };
    for (const auto& r : rows) {
        const std::string body = R"({"path":"p","bytes":)" + r.bytes_json + "}";
        // The fourth argument names the member that bytes() is asked for below.
        vlt::Args args("save_figure", body, false, "bytes");
        // path must be readable in the failing rows too: a wrong element stays a fault of its own
        // key.
        ASSERT_EQ(args.text("path").value_or(""), "p") << r.name;
        auto value = args.bytes("bytes");
        EXPECT_EQ(value ? std::optional(*value) : std::nullopt, r.value) << r.name;
        if (!r.value) {
            EXPECT_EQ(value.error(), "invalid args `bytes` for command `save_figure`: " + r.fault) << r.name;
        }
    }
}

TEST(Args, ByteArraySyntaxErrorsSpoilTheBodyForThePath) {
    // The body's closing brace follows the list, so "[1,2" is met as [1,2}. In [300,01] the bad
    // value comes first, yet the later syntax error must win, because it makes the whole body
    // unreadable.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"trailing comma", "[1,]"},
        {"leading zero", "[01]"},
        {"missing comma", "[1 2]"},
        {"unclosed", "[1,2"},
        {"bad element after a fault", "[300,01]"},
        {"unclosed at the end of the text", "[3"},
    };
    for (const auto& [name, bytes_json] : rows) {
        const std::string body = R"({"path":"p","bytes":)" + bytes_json + "}";
        vlt::Args args("save_figure", body, false, "bytes");
        const auto path = args.text("path");
        EXPECT_FALSE(path) << name;
        EXPECT_TRUE(path.error().starts_with("invalid args `path` for command `save_figure`: invalid JSON: "))
            << name << ": " << path.error();
    }
}

TEST(Args, ByteArrayCodecAgreesWithJson) {
    // Three rounds of 0 to 255 give 768 elements, with numbers of one, two and three digits and
    // the step from 255 back to 0.
    std::vector<std::uint8_t> all;
    for (int round = 0; round < 3; ++round)
        for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
    const std::string text = vlt::encode_byte_array(all);
    // The library's dump writes a vector of bytes as a compact array of numbers, so the two texts
    // must agree to the byte.
    EXPECT_EQ(text, nlohmann::json(all).dump());
    EXPECT_EQ(vlt::encode_byte_array({}), "[]");
    EXPECT_EQ(vlt::encode_byte_array(std::vector<std::uint8_t>{7}), "[7]");

    // Here path stands behind the array and is asked for second, so reading must carry on
    // correctly after 768 elements.
    const std::string body = R"({"bytes":)" + text + R"(,"path":"after"})";
    vlt::Args args("save_figure", body, false, "bytes");
    EXPECT_EQ(*args.bytes("bytes"), all);
    EXPECT_EQ(*args.text("path"), "after");
}

}  // namespace
