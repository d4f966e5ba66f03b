// The command line: any arguments parse to options or to an exit code, never a crash or an
// escaped exception. Arguments are the input split at NUL bytes. Parsing only reads: it names
// files but opens none for writing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1, "lanefall");
    std::string part;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.push_back(part);
            part.clear();
        } else {
            part += static_cast<char>(data[i]);
        }
    }
    parts.push_back(part);
    std::vector<const char*> argv;
    for (const std::string& p : parts) argv.push_back(p.c_str());
    // The help and error texts go to the terminal: not this run's.
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    const lanefall::ParseResult parsed =
        lanefall::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (out == nullptr) std::abort();
    if (parsed.options && parsed.exitCode != 0) std::abort();
    return 0;
}
