// Base64 decoding (standard alphabet, "=" padding), canonical form only: the
// one spelling of each byte sequence is accepted, everything else is refused
// with a text that names the first fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wshell/result.h"

namespace vlt {

// The decoded bytes, or the failure with one of these texts:
//   "Invalid symbol <byte>, offset <index>."       a character outside the
//       alphabet, or an "=" where no padding may stand;
//   "Invalid input length: <length>"               the text ends with a group
//       of a single symbol;
//   "Invalid padding"                              the last group is not
//       padded with "=" to four characters;
//   "Invalid last symbol <byte>, offset <index>."  the last symbol carries
//       bits that no decoded byte uses.
wshell::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vlt
