/*
 * Turns beat delays into text and back, and sorts a picked path by its ending. Writing and parsing
 * hold to the same range and size limit, so whatever FormatDelayFile returns, ParseDelayFile reads
 * back as the same numbers. Both stop at the first fault by throwing DelayFileError, so a caller
 * gets a complete result or none.
 */
#include "midi/DelayFile.hpp"

#include <cctype>

namespace lanefall {

namespace {

// Layout only: the parser takes a line break as a separator like the others.
constexpr std::size_t kPerLine = 16;

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// what() carries the line prefix while reason() stays bare, so a caller can word the place itself.
DelayFileError::DelayFileError(std::size_t line, const std::string& reason)
    : std::runtime_error(line == 0 ? reason : "line " + std::to_string(line) + ": " + reason),
      line_(line),
      reason_(reason) {}

std::string FormatDelayFile(std::span<const std::int32_t> delays, std::string_view comment) {
    if (delays.empty())
        throw DelayFileError(0, "no delay to write: a delay file holds at least one");
    std::string out;
    // Every comment line gets its own '#', or its text would be parsed as delays. A final newline
    // in the comment adds no extra line, since nothing is left after it.
    while (!comment.empty()) {
        std::size_t end = comment.find('\n');
        std::string_view line = comment.substr(0, end);
        out += line.empty() ? "#\n" : "# " + std::string(line) + "\n";
        comment = end == std::string_view::npos ? std::string_view{} : comment.substr(end + 1);
    }
    for (std::size_t i = 0; i < delays.size(); ++i) {
        std::int32_t d = delays[i];
        if (d < 0 || d > kMaxDelayMs)
            throw DelayFileError(0, "delay " + std::to_string(i + 1) + " is " + std::to_string(d) +
                                        " ms; a delay file holds 0 to " +
                                        std::to_string(kMaxDelayMs));
        out += std::to_string(d);
        // The last delay ends its line too, without a comma: 18 delays give one line of 16 and one
        // of 2.
        out += (i + 1 == delays.size() || (i + 1) % kPerLine == 0) ? "\n" : ", ";
    }
    // Measured at the end because the comment lines count towards the limit as well.
    if (out.size() > kMaxDelayFileBytes)
        throw DelayFileError(0, "the delay file would be larger than 1 MiB");
    return out;
}

std::vector<std::int32_t> ParseDelayFile(std::string_view text) {
    if (text.size() > kMaxDelayFileBytes)
        throw DelayFileError(0, "larger than 1 MiB, the limit for a delay file");
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // editors may add a BOM
    std::vector<std::int32_t> delays;
    std::size_t line = 1;
    // Holds the line counter by reference, so an error names the line reached when it is thrown.
    auto fail = [&line](const std::string& what) { return DelayFileError(line, what); };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (IsSeparator(c)) {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c >= '0' && c <= '9') {
            std::size_t start = i;
            std::int64_t value = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                // Stops growing once past the limit, so a long run of digits cannot overflow: the
                // value peaks at 6000009.
                if (value <= kMaxDelayMs) value = value * 10 + (text[i] - '0');
                ++i;
            }
            std::string number(text.substr(start, i - start));
            // Without this look ahead "12.5" or "12ms" would first be accepted as 12.
            if (i < text.size() &&
                (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.'))
                throw fail("'" + number + text[i] + "' is not a whole number of milliseconds");
            if (value > kMaxDelayMs)
                throw fail(number + " is above the longest delay, " + std::to_string(kMaxDelayMs) +
                           " ms");
            delays.push_back(static_cast<std::int32_t>(value));
        } else if (c == '-') {
            throw fail("a negative delay: delays count milliseconds from the previous beat");
        } else {
            // Control and non-ASCII bytes are shown by number, as they may not print alone.
            std::string shown =
                static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F
                    ? "byte " + std::to_string(static_cast<unsigned char>(c))
                    : "'" + std::string(1, c) + "'";
            throw fail("unexpected " + shown + "; expected a number, a comma or a comment");
        }
    }
    if (delays.empty())
        throw DelayFileError(0, "no delay in it; a delay file needs at least one number");
    return delays;
}

// The last ending decides, so "song.mid.txt" is Delays, while "songs/.mid" is Other.
BeatFileKind BeatFileKindOf(std::string_view path) {
    std::string lower(path);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A name that is only the ending is no file the player chose.
    auto named = [&lower](std::string_view end) {
        return lower.size() > end.size() && lower.ends_with(end) &&
               lower[lower.size() - end.size() - 1] != '/';
    };
    if (named(".mid") || named(".midi")) return BeatFileKind::Midi;
    if (named(".txt")) return BeatFileKind::Delays;
    return BeatFileKind::Other;
}

}  // namespace lanefall
