/*
 * Cuts a URL into checked parts, then builds from them the stricter, normalised address of the
 * configuration. parse_url_parts takes the scheme from the front, cuts fragment and query off the
 * end, hands the authority to parse_authority and keeps what is left as the path. parse_url works
 * on that result, adds its own refusals and normalises case, port and path. The helpers fill a
 * UrlParts as they go; a failing step drops it, so callers never see a half-filled one.
 */
#include "url.h"

#include "text.h"

namespace wshell {
namespace {

bool is_unreserved(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Every "%" starts a two-digit escape; every other character passes `allowed`.
template <class Allowed>
bool well_formed(std::string_view s, Allowed allowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both digits must lie inside `s`: for "%4" the size is 2, so i + 2 reaches the end
            // and the text is refused.
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
            i += 2;
        } else if (!allowed(s[i])) {
            return false;
        }
    }
    return true;
}

bool loose_char(char c) {
    // Where char is signed, the bytes of non-ASCII letters are negative and would fail the first
    // test without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
}

bool parse_port(std::string_view port, UrlParts& url) {
    // Five digits keep the value at 99999 or less, so the sum below cannot overflow; "000080" is
    // refused for its length alone.
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (!is_ascii_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
    // An empty port, as in "host:", is accepted but left unset. Leading zeros stay in the text.
    if (!port.empty()) url.port = std::string(port);
    return true;
}

bool parse_authority(std::string_view a, UrlParts& url) {
    // The first "@" ends the user information; a second one falls into the rest, where no rule
    // admits it.
    if (auto at = a.find('@'); at != std::string_view::npos) {
        std::string_view info = a.substr(0, at);
        if (!well_formed(info, [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; })) return false;
        url.userinfo = std::string(info);
        a.remove_prefix(at + 1);
    }
    std::string_view host = a;
    std::optional<std::string_view> port;
    // Brackets are handled first because their colons belong to the host: "[::1]:80" gives host
    // "[::1]" and port "80".
    if (!a.empty() && a.front() == '[') {
        auto close = a.find(']');
        if (close == std::string_view::npos) return false;
        host = a.substr(0, close + 1);
        std::string_view inner = a.substr(1, close - 1);
        if (inner.empty()) return false;
        for (char c : inner)
            if (!is_hex(c) && c != ':' && c != '.' && c != 'v' && c != 'V' && !is_unreserved(c) && !is_sub_delim(c))
                return false;
        std::string_view after = a.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else {
        if (auto colon = a.find(':'); colon != std::string_view::npos) {
            host = a.substr(0, colon);
            port = a.substr(colon + 1);
        }
        if (!well_formed(host, [](char c) { return is_unreserved(c) || is_sub_delim(c); })) return false;
    }
    if (port && !parse_port(*port, url)) return false;
    url.host = std::string(host);
    return true;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    return std::nullopt;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace

std::optional<UrlParts> parse_url_parts(std::string_view text) {
    std::size_t i = 0;
    if (text.empty() || !is_ascii_alpha(text[0])) return std::nullopt;
    while (i < text.size() &&
           (is_ascii_alpha(text[i]) || is_ascii_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i == text.size() || text[i] != ':') return std::nullopt;
    UrlParts url;
    url.scheme = std::string(text.substr(0, i));
    std::string_view rest = text.substr(i + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!parse_authority(rest.substr(0, slash), url)) return std::nullopt;
        url.has_authority = true;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.path = std::string(rest);
    if (!well_formed(url.path, loose_char)) return std::nullopt;
    if (url.query && !well_formed(*url.query, loose_char)) return std::nullopt;
    if (url.fragment && !well_formed(*url.fragment, loose_char)) return std::nullopt;
    return url;
}

std::string Url::to_string() const {
    std::string s = scheme + "://" + host;
    if (port) s += ":" + std::to_string(*port);
    s += path;
    if (!query.empty()) s += "?" + query;
    if (!fragment.empty()) s += "#" + fragment;
    return s;
}

std::optional<Url> parse_url(const std::string& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;  // no blanks or control characters anywhere
    const auto parts = parse_url_parts(text);
    if (!parts || !parts->has_authority || parts->userinfo || parts->host.empty()) return std::nullopt;
    Url url;
    url.scheme = lower(parts->scheme);
    url.host = lower(parts->host);
    url.path = parts->path;
    url.query = parts->query.value_or("");
    url.fragment = parts->fragment.value_or("");
    // parse_port let through only digits up to 65535 and left an empty port unset, so stoul cannot
    // throw and the cast loses nothing. "0080" becomes 80, which then counts as the default for
    // http.
    if (parts->port) url.port = static_cast<std::uint16_t>(std::stoul(*parts->port));
    const auto def = default_port(url.scheme);
    if (url.port && url.port == def) url.port.reset();
    if (def && url.path.empty()) url.path = "/";
    return url;
}

}  // namespace wshell
