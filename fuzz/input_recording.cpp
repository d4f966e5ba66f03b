// The --replay reader: any text is a recording or one message naming what is wrong, never a
// message cut short by a control character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/InputScript.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    auto script = lanefall::InputScript::Parse(text, "fuzz.txt", why);
    if (!script) {
        if (why.empty() || why.find('\0') != std::string::npos) std::abort();
        return 0;
    }
    std::size_t events = 0;
    for (std::uint64_t frame = 0; frame <= script->LastFrame() && frame < 100000; ++frame)
        if (const auto* at = script->At(frame)) events += at->size();
    if (script->LastFrame() < 100000 && events != script->EventCount()) std::abort();
    return 0;
}
