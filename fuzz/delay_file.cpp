// The import menu's delay-file reader: any text is delays or one DelayFileError, and delays that
// were read write back to a file that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "midi/DelayFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::int32_t> delays;
    try {
        delays = lanefall::ParseDelayFile(text);
    } catch (const lanefall::DelayFileError&) {
        return 0;
    }
    std::string written;
    try {
        written = lanefall::FormatDelayFile(delays, "");
    } catch (const lanefall::DelayFileError&) {
        return 0;  // more delays than a file may hold
    }
    if (lanefall::ParseDelayFile(written) != delays) std::abort();
    return 0;
}
