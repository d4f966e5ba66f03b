#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace lanefall::testing {

struct CommandOutcome {
    int exitCode;  // -1 when the command did not exit normally
    std::string output;
};

// Runs a shell command line and collects its standard output (add " 2>&1" for its errors too).
inline CommandOutcome RunCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, {}};
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace lanefall::testing
