// The page's query string: any text gives arguments that each start with "--" and never an
// argument of a value's making, and the command line takes them or refuses them cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/Options.hpp"
#include "app/QueryArguments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = lanefall::QueryArguments(query);
    std::size_t pairs = 0;
    for (char c : query) pairs += c == '&';
    if (args.size() > pairs + 1) std::abort();  // one argument a pair at most
    std::vector<const char*> argv{"lanefall"};
    for (const std::string& a : args) {
        if (!a.starts_with("--") || a.size() < 3) std::abort();
        argv.push_back(a.c_str());
    }
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    if (out == nullptr) std::abort();
    // The page's game writes nowhere but its own folders: parse only, never run.
    lanefall::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    return 0;
}
