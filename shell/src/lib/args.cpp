#include "args.h"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "opened_files.h"
#include "wshell/text.h"
#include "wshell/json_text.h"

namespace vlt {

namespace {

using nlohmann::json;

using wshell::json_text;

json parse_scalar(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

// How a fault names a JSON value that was found; containers are named by kind
// alone, so only strings and numbers are ever parsed here.
std::string describe(std::string_view value) {
    switch (value.front()) {
        case '{': return "map";
        case '[': return "sequence";
        case 'n': return "null";
        case 't': return "boolean `true`";
        case 'f': return "boolean `false`";
        case '"': return "string " + json_text(parse_scalar(value));
        default: break;
    }
    const json number = parse_scalar(value);
    if (number.is_number_integer()) return "integer `" + json_text(number) + "`";
    if (number.is_number_float()) return "floating point `" + json_text(number) + "`";
    return "floating point `" + std::string(value) + "`";  // beyond the range of a double
}

// The element fault of a byte array, or "" when the element is a u8.
std::string u8_fault(std::string_view element, std::uint8_t& out) {
    if (element.front() == '-' || (element.front() >= '0' && element.front() <= '9')) {
        const json number = parse_scalar(element);
        if (number.is_number_unsigned() && number.get<std::uint64_t>() <= 255) {
            out = static_cast<std::uint8_t>(number.get<std::uint64_t>());
            return {};
        }
        if (number.is_number_integer() && number.get<std::int64_t>() == 0) {  // "-0"
            out = 0;
            return {};
        }
        if (number.is_number_integer()) return "invalid value: " + describe(element) + ", expected u8";
    }
    return "invalid type: " + describe(element) + ", expected u8";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What may follow a number in an array: a comma, the closing bracket or a blank.
constexpr std::array<bool, 256> kEndsNumber = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {',', ']', ' ', '\n', '\r', '\t'}) t[c] = true;
    return t;
}();

// A checking JSON scanner (RFC 8259, strings valid UTF-8 with paired
// surrogates, as nlohmann requires) that records spans instead of building
// values. On failure `pos` is where the text went wrong.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}
    std::size_t pos = 0;

    char peek() const { return pos < s_.size() ? s_[pos] : '\0'; }
    bool at_end() const { return pos >= s_.size(); }
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
    void skip_ws() {
        while (pos < s_.size() && (s_[pos] == ' ' || s_[pos] == '\n' || s_[pos] == '\r' || s_[pos] == '\t')) ++pos;
    }
    std::string_view since(std::size_t start) const { return s_.substr(start, pos - start); }

    // At '"'. With `decoded`, the string's text.
    bool string(std::string* decoded) {
        const std::size_t start = pos++;
        bool escaped = false;
        for (;;) {
            if (at_end()) return false;
            const auto c = static_cast<unsigned char>(s_[pos]);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c != '\\') {
                ++pos;
                continue;
            }
            escaped = true;
            ++pos;
            const char e = peek();
            if (e == 'u') {
                const int unit = hex4();
                if (unit < 0) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (!eat('\\') || peek() != 'u') return false;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                }
            } else if (e && std::strchr("\"\\/bfnrt", e)) {
                ++pos;
            } else {
                return false;
            }
        }
        const std::string_view content = s_.substr(start + 1, pos - start - 1);
        if (!wshell::is_valid_utf8(content)) {
            pos = start;
            return false;
        }
        ++pos;
        if (decoded) *decoded = escaped ? parse_scalar(since(start)).get<std::string>() : std::string(content);
        return true;
    }

    bool number() {
        eat('-');
        if (!eat('0')) {  // no other number begins with 0
            if (!is_digit(peek())) return false;
            while (is_digit(peek())) ++pos;
        }
        if (eat('.')) {
            if (!is_digit(peek())) return false;
            while (is_digit(peek())) ++pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos;
            if (!eat('+')) eat('-');
            if (!is_digit(peek())) return false;
            while (is_digit(peek())) ++pos;
        }
        return true;
    }

    bool scalar() {
        const char c = peek();
        if (c == '"') return string(nullptr);
        if (c == '-' || is_digit(c)) return number();
        for (std::string_view word : {"true", "false", "null"}) {
            if (s_.substr(pos, word.size()) == word) {
                pos += word.size();
                return true;
            }
        }
        return false;
    }

    // Any value, nested to any depth without recursion.
    bool value() {
        std::vector<char> closers;
        for (;;) {
            skip_ws();
            const char c = peek();
            if (c == '{' || c == '[') {
                ++pos;
                skip_ws();
                const char closer = c == '{' ? '}' : ']';
                if (!eat(closer)) {
                    closers.push_back(closer);
                    if (closer == '}' && !member_key()) return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            for (;;) {  // a value ended: close containers or start the next element
                if (closers.empty()) return true;
                skip_ws();
                if (eat(',')) {
                    if (closers.back() == '}' && !member_key()) return false;
                    break;
                }
                if (!eat(closers.back())) return false;
                closers.pop_back();
            }
        }
    }

    // A member's key and its colon; with `decoded`, the key's text.
    bool member_key(std::string* decoded = nullptr) {
        skip_ws();
        if (peek() != '"' || !string(decoded)) return false;
        skip_ws();
        return eat(':');
    }

    // At '['. Numbers 0 to 255 followed by a comma, a bracket or a blank are
    // decoded on the spot, without branches on their length; any other
    // element is scanned as a value, and the first one's fault kept.
    bool byte_array(std::vector<std::uint8_t>& out, std::string& fault) {
        out.clear();
        fault.clear();
        out.reserve((s_.size() - pos) / 2 + 16);  // at least 2 characters a byte; untouched pages cost nothing
        // Bytes gather in a local block: stores into `out` itself could alias
        // its own bookkeeping and slow every element down.
        std::uint8_t block[4096];
        std::size_t held = 0;
        auto flush = [&] {
            out.insert(out.end(), block, block + held);
            held = 0;
        };
        ++pos;
        skip_ws();
        if (eat(']')) return true;
        const auto* text = reinterpret_cast<const unsigned char*>(s_.data());
        for (;;) {
            skip_ws();
            // A run of plain elements, with the position in a register.
            std::size_t at = pos;
            bool ended_number = false;
            while (s_.size() - at >= 4) {
                const unsigned char* p = text + at;
                const unsigned d0 = p[0] - '0', d1 = p[1] - '0', d2 = p[2] - '0';
                const bool two = d0 - 1 < 9 && d1 < 10, three = two && d2 < 10;
                const unsigned len = 1 + two + three;
                unsigned v = d0;  // arithmetic on the flags: random lengths would defeat a branch predictor
                v += two * (v * 9 + d1);
                v += three * (v * 9 + d2);
                const unsigned char next = p[len];
                if (d0 >= 10 || v > 255 || !kEndsNumber[next]) break;
                block[held++] = static_cast<std::uint8_t>(v);
                if (held == sizeof block) flush();
                at += len;
                if (next != ',') {
                    ended_number = true;
                    break;
                }
                ++at;
            }
            pos = at;
            if (!ended_number) {
                flush();
                skip_ws();  // the element starts after the blanks that follow a comma
                const std::size_t start = pos;
                if (!value()) return false;
                std::uint8_t byte = 0;
                std::string element_fault = u8_fault(since(start), byte);
                if (element_fault.empty()) {
                    out.push_back(byte);
                } else if (fault.empty()) {
                    fault = std::move(element_fault);
                }
            }
            skip_ws();
            if (!eat(',')) {
                flush();
                return eat(']');
            }
        }
    }

private:
    // At 'u' of "\uXXXX": the code unit, or -1.
    int hex4() {
        ++pos;
        if (s_.size() - pos < 4) return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[pos++];
            const int digit = wshell::hex_value(h);
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    std::string_view s_;
};

struct EncodedByte {
    char text[4];  // digits and a comma
    std::uint8_t size;
};

constexpr std::array<EncodedByte, 256> kEncoded = [] {
    std::array<EncodedByte, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        EncodedByte& e = table[v];
        if (v >= 100) e.text[e.size++] = static_cast<char>('0' + v / 100);
        if (v >= 10) e.text[e.size++] = static_cast<char>('0' + v / 10 % 10);
        e.text[e.size++] = static_cast<char>('0' + v % 10);
        e.text[e.size++] = ',';
    }
    return table;
}();

}  // namespace

std::string encode_byte_array(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "[]";
    std::string out(bytes.size() * 4 + 1, '\0');
    char* p = out.data();
    *p++ = '[';
    for (std::uint8_t b : bytes) {
        std::memcpy(p, kEncoded[b].text, 4);  // fixed width: the next entry overwrites the spare
        p += kEncoded[b].size;
    }
    p[-1] = ']';
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

Args::Args(std::string_view command, std::string_view body, bool raw_bytes, std::string_view bytes_key)
    : command_(command), raw_bytes_(raw_bytes), bytes_key_(bytes_key) {
    if (raw_bytes_) return;
    Scanner scan(body);
    // False at the first syntax error, with scan.pos there.
    auto read_body = [&]() -> bool {
        scan.skip_ws();
        if (scan.peek() != '{') {
            const std::size_t start = scan.pos;
            if (!scan.value()) return false;
            const std::string_view whole = scan.since(start);
            scan.skip_ws();
            if (!scan.at_end()) return false;
            body_fault_ = "invalid type: " + describe(whole) + ", expected a map";
            return true;
        }
        ++scan.pos;
        scan.skip_ws();
        if (!scan.eat('}')) {
            for (;;) {
                Member m;
                if (!scan.member_key(&m.key)) return false;
                scan.skip_ws();
                const std::size_t start = scan.pos;
                const bool ok = !bytes_key_.empty() && m.key == bytes_key_ && scan.peek() == '['
                                    ? scan.byte_array(bytes_, bytes_fault_)
                                    : scan.value();
                if (!ok) return false;
                m.value = scan.since(start);
                members_.push_back(std::move(m));
                scan.skip_ws();
                if (scan.eat(',')) continue;
                if (scan.eat('}')) break;
                return false;
            }
        }
        scan.skip_ws();
        return scan.at_end();
    };
    if (!read_body()) {
        members_.clear();
        body_fault_ = "invalid JSON: syntax error at offset " + std::to_string(scan.pos) + ", expected a map";
    }
}

wshell::Failure Args::fail(std::string_view key, std::string_view fault) const {
    return wshell::fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(fault));
}

wshell::Result<const Args::Member*> Args::member(std::string_view key) const {
    if (raw_bytes_)
        return fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload");
    if (!body_fault_.empty()) return fail(key, body_fault_);
    for (auto it = members_.rbegin(); it != members_.rend(); ++it)
        if (it->key == key) return &*it;
    return fail(key, "command " + command_ + " missing required key " + std::string(key));
}

wshell::Result<std::string> Args::text(std::string_view key) const {
    auto found = member(key);
    if (!found) return found.failure();
    const Member* m = *found;
    if (m->value.front() != '"') return fail(key, "invalid type: " + describe(m->value) + ", expected a string");
    json value = parse_scalar(m->value);
    return std::move(value.get_ref<std::string&>());
}

wshell::Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key) {
    auto found = member(key);
    if (!found) return found.failure();
    const Member* m = *found;
    if (m->value.front() != '[') return fail(key, "invalid type: " + describe(m->value) + ", expected a sequence");
    if (key != bytes_key_) {  // not decoded by the scan: decode it now
        Scanner scan(m->value);
        scan.byte_array(bytes_, bytes_fault_);
        bytes_key_ = key;
    }
    if (!bytes_fault_.empty()) return fail(key, bytes_fault_);
    return std::move(bytes_);
}

}  // namespace vlt
