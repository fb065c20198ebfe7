// The arguments of a command call: each argument decoded from the call's JSON
// object with the exact texts that pages see on failure, and the fast codec
// for byte arrays, which cross between page and shell as JSON arrays of
// decimal numbers (up to four characters a byte).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wshell/result.h"

namespace vlt {

// "[0,17,255]": the JSON text of the bytes, written from a table.
std::string encode_byte_array(std::span<const std::uint8_t> bytes);

// One call's arguments. The body is scanned once and checked as JSON
// throughout; each member keeps its JSON text (the last of equal keys wins),
// and the member named `bytes_key` is decoded as a byte array by the scan
// itself, without a JSON tree. The body must outlive the Args.
class Args {
public:
    Args(std::string_view command, std::string_view body, bool raw_bytes, std::string_view bytes_key = {});

    // Each returns the argument, or the failure whose text is the whole
    // answer: "invalid args `<key>` for command `<command>`: " and the fault.
    wshell::Result<std::string> text(std::string_view key) const;
    wshell::Result<std::vector<std::uint8_t>> bytes(std::string_view key);

private:
    struct Member {
        std::string key;
        std::string_view value;
    };
    wshell::Result<const Member*> member(std::string_view key) const;
    wshell::Failure fail(std::string_view key, std::string_view fault) const;

    std::string command_;
    bool raw_bytes_;
    std::string body_fault_;  // set when the body is not a JSON object
    std::vector<Member> members_;
    std::string bytes_key_;
    std::vector<std::uint8_t> bytes_;  // of the last array member under bytes_key_
    std::string bytes_fault_;          // its first element that is not a u8
};

}  // namespace vlt
