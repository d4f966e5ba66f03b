/*
 * Sends each log line to the registered sinks in the order they were added. Info, Error and Debug
 * differ only in the level they pass to write(), which builds one LogLine and hands it to each
 * sink. One sink prints to the console; another keeps its lines for later queries.
 */
#include "platform/Log.hpp"

#include <algorithm>
#include <cstdio>

namespace lanefall::platform {

void ConsoleSink::Write(const LogLine& line) {
    if (line.level == LogLevel::Debug && !verbose_) return;
    // The || binds tighter than ?:, so errors go to stderr whatever toStderr_ says.
    std::FILE* out = toStderr_ || line.level == LogLevel::Error ? stderr : stdout;
    std::fprintf(out, "%s%s\n", line.level == LogLevel::Error ? "error: " : "", line.text.c_str());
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

// Counts lines equal to the whole text, unlike Contains(), which accepts a part of a line.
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

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    sinks_.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    // Compares pointers, not contents; a sink added twice loses both entries.
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Log::write(LogLevel level, std::string_view text) {
    if (sinks_.empty()) return;
    LogLine line{level, std::string(text)};
    // A sink must not add or remove sinks from its Write, as that would invalidate this loop.
    for (const auto& sink : sinks_) sink->Write(line);
}

}  // namespace lanefall::platform
