// The song-record reader: any stored text is a record or nothing, a record overlays an authored
// list without fault, and what it writes back reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/DetailScriptable.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/base/Log.hpp"
#include "platform/headless/MemorySettingsStore.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lanefall;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<DetailScriptable> record = DetailFromText(text);
    if (record) {
        const std::string written = DetailToText(*record);
        std::optional<DetailScriptable> again = DetailFromText(written);
        if (!again || DetailToText(*again) != written) std::abort();
    }
    platform::MemorySettingsStore store;
    platform::Log log;
    store.SetString(SettingsKeys::RecordKey("StandardList"), text);
    DetailScriptable authored;
    authored.Name = "StandardList";
    authored.AllDetail = {{"Piano", "Daybreak", 0, 0, false, true},
                          {"SynthPop", "Skyline", 1, 0, false, false}};
    SettingsKeys::ReadSongRecord(store, log, authored);
    SettingsKeys::WriteSongRecord(store, log, authored);
    if (!DetailFromText(store.GetString(SettingsKeys::RecordKey("StandardList")))) std::abort();
    return 0;
}
