/*
 * Turns messages into single lines with their control characters escaped and hands them to the
 * registered sinks. The one-argument Info, Error and Debug calls go through write; the Error with
 * a trace builds its own line, since it alone adds real line breaks. Sinks receive text that is
 * already escaped, in the order they were added, and decide themselves which levels to show or
 * keep.
 */
#include "platform/base/Log.hpp"

#include <algorithm>
#include <cstdio>

namespace lanefall::platform {

std::string EscapeControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char u) {
        out += "\\x";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up, which would spoil
        // the comparisons and the index into kHex.
        const auto u = static_cast<unsigned char>(text[i]);
        // C1 controls (U+0080 to U+009F) start escape sequences on some terminals too.
        if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Both bytes of the UTF-8 pair are escaped, so C2 9B becomes \xC2\x9B; the increment
            // keeps the second from being read again.
            escape(u);
            escape(static_cast<unsigned char>(text[++i]));
        } else if (u < 0x20 || u == 0x7F) {
            escape(u);
        } else {
            out += static_cast<char>(u);
        }
    }
    return out;
}

void ConsoleSink::Write(const LogLine& line) {
    if (line.level == LogLevel::Debug && !verbose_) return;
    std::FILE* out = toStderr_ || line.level == LogLevel::Error ? stderr : stdout;
    std::fprintf(out, "%s%s\n", line.level == LogLevel::Error ? "error: " : "", line.text.c_str());
    // Flushed line by line, so output is not left in the buffer if the process dies.
    std::fflush(out);
}

std::vector<std::string> CapturingSink::Errors() const {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
}

std::vector<std::string> CapturingSink::Infos() const {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.level == LogLevel::Info) out.push_back(l.text);
    return out;
}

std::size_t CapturingSink::Count(std::string_view text) const {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

bool CapturingSink::Contains(std::string_view fragment) const {
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) {
        return l.text.find(fragment) != std::string::npos;
    });
}

void Log::Info(std::string_view text) {
    write(LogLevel::Info, text);
}
void Log::Error(std::string_view text) {
    write(LogLevel::Error, text);
}

void Log::Debug(std::string_view text) {
    write(LogLevel::Debug, text);
}

void Log::Error(std::string_view text, std::string_view trace) {
    if (sinks_.empty()) return;
    LogLine line{LogLevel::Error, EscapeControls(text)};
    // The bound includes trace.size(), so an empty trace still adds one empty indented line, as
    // does a trailing newline. For "a\nb" the pieces start at 0 and 2, and the next start, 4, ends
    // the loop.
    for (std::size_t start = 0; start <= trace.size();) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string_view::npos) end = trace.size();
        const std::string_view part = trace.substr(start, end - start);
        // The trace is split before escaping, which would turn its newlines into \x0A. A piece
        // that already begins with a space keeps its own indent.
        line.text += part.starts_with(' ') ? "\n" : "\n   ";
        line.text += EscapeControls(part);
        start = end + 1;
    }
    for (const auto& sink : sinks_) sink->Write(line);
}

// The sink must not be null, as lines are written through it. One added twice receives each line
// twice.
void Log::AddSink(std::shared_ptr<LogSink> sink) {
    sinks_.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    // Removes every entry for this sink; an unknown one changes nothing.
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Log::write(LogLevel level, std::string_view text) {
    if (sinks_.empty()) return;
    // Lines carry names, tags and titles from outside: none may move the cursor, colour the
    // terminal or start a line of its own that reads as the game's.
    LogLine line{level, EscapeControls(text)};
    for (const auto& sink : sinks_) sink->Write(line);
}

}  // namespace lanefall::platform
