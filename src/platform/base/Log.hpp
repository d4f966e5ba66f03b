#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lanefall::platform {

// Control characters (ASCII and C1) shown as \xNN: what a line shows is what it holds.
std::string EscapeControls(std::string_view text);

// Debug lines trace the game for its developers: kept by every sink, shown only when asked.
enum class LogLevel { Info, Error, Debug };

struct LogLine {
    LogLevel level;
    std::string text;
};

// Where log lines go; several sinks may listen at once.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void Write(const LogLine& line) = 0;
};

// Writes info lines to stdout and error lines to stderr; debug lines only when verbose.
class ConsoleSink final : public LogSink {
  public:
    // Everything on standard error keeps standard output free for what the run prints there.
    explicit ConsoleSink(bool everythingToStderr = false, bool verbose = false)
        : toStderr_(everythingToStderr), verbose_(verbose) {}
    void Write(const LogLine& line) override;

  private:
    bool toStderr_;
    bool verbose_;
};

// Keeps every line, for tests to assert on.
class CapturingSink final : public LogSink {
  public:
    void Write(const LogLine& line) override { lines.push_back(line); }

    std::vector<std::string> Errors() const;
    std::vector<std::string> Infos() const;
    std::size_t Count(std::string_view text) const;  // lines exactly equal to text
    bool Contains(std::string_view fragment) const;  // any line containing fragment
    void Clear() { lines.clear(); }

    std::vector<LogLine> lines;
};

class Log {
  public:
    void Info(std::string_view text);
    void Error(std::string_view text);
    void Debug(std::string_view text);
    // An error line with a stack trace on the lines beneath it, each indented: the only way a
    // line of the log spans lines.
    void Error(std::string_view text, std::string_view trace);

    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const std::shared_ptr<LogSink>& sink);

  private:
    void write(LogLevel level, std::string_view text);
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

}  // namespace lanefall::platform
