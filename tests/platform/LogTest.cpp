#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/Log.hpp"

namespace lanefall::platform {
namespace {

// Names, tags and titles come from outside: in a log line none may move the cursor, colour the
// terminal or start a line that reads as one of the game's own.
TEST(Log, ControlCharactersFromOutsideAreShownNotObeyed) {
    struct Case {
        std::string logged, shown;
    };
    const Case cases[] = {
        {"Listened to song\nerror: forged.wav", "Listened to song\\x0Aerror: forged.wav"},
        {"title \x1b[2J\x1b[31mred\r", "title \\x1B[2J\\x1B[31mred\\x0D"},
        {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\x09del\\x7F"},
        // C1 controls as UTF-8 (CSI, NEL), and letters beside them that stay as they are.
        {"caf\u00e9 \u009b2J \u0085", "caf\u00e9 \\xC2\\x9B2J \\xC2\\x85"},
    };
    auto sink = std::make_shared<CapturingSink>();
    Log log;
    log.AddSink(sink);
    for (const Case& c : cases) {
        sink->Clear();
        log.Info(c.logged);
        log.Error(c.logged);
        ASSERT_EQ(sink->lines.size(), 2u);
        EXPECT_EQ(sink->lines[0].text, c.shown);
        EXPECT_EQ(sink->lines[1].text, c.shown);
    }
    // A trace spans lines, each beneath the error and indented, whatever the message holds.
    sink->Clear();
    log.Error("Event Exception: bad\nerror: x", "   at a handler of A\nerror: y");
    EXPECT_EQ(sink->lines.at(0).text,
              "Event Exception: bad\\x0Aerror: x\n   at a handler of A\n   error: y");
}

// What reaches the terminal is the escaped line, one line per line logged.
TEST(Log, TheConsoleGetsOneLinePerLineLogged) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(2);
    ::dup2(fds[1], 2);
    {
        Log log;
        log.AddSink(std::make_shared<ConsoleSink>(true));
        log.Info("a\nerror: forged \x1b[0m");
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fds[1]);
    char buf[256];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "a\\x0Aerror: forged \\x1B[0m\n");
}

}  // namespace
}  // namespace lanefall::platform
