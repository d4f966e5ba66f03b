/*
 * Splits a page's query string at '&' and turns each named pair into one "--name" or
 * "--name=value" string. Splitting comes before decoding, so an escaped separator stays inside its
 * value: "a=1%262" gives "--a=1&2".
 */
#include "app/QueryArguments.hpp"

namespace lanefall {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A percent sign not followed by two hex digits stays as it is, as in a browser.
std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the byte 'A'; the bytes of a longer UTF-8 character
            // come out one by one in order.
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> QueryArguments(std::string_view query) {
    if (query.starts_with('?')) query.remove_prefix(1);
    std::vector<std::string> args;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Without another '&' the rest becomes empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string name = decode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
        if (name.empty()) continue;
        // "mute=" and "mute" both give "--mute"; a pair without a name, such as "=5", was dropped
        // above.
        args.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
    }
    return args;
}

}  // namespace lanefall
