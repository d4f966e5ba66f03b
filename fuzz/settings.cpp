// The settings reader with one save and a re-read: any file loads (as it is, or moved aside),
// a save after it succeeds, and the saved values read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/FileSettingsStore.hpp"

namespace {

const std::filesystem::path& Folder() {
    static const lanefall::fuzz::TempFolder folder("lanefall-fuzz");
    return folder.Emptied();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanefall::platform::FileSettingsStore;
    const auto& dir = Folder();
    std::ofstream(dir / "settings.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    lanefall::platform::Log log;
    {
        FileSettingsStore store(dir, log);
        // What the game writes: a best total, a record, a flag, a volume.
        store.SetInt("Standard", store.GetInt("Standard") + 1);
        store.SetString("StandardListG", store.GetString("StandardListG", "nope") + "x");
        store.SetString("tuto", "Ok");
        store.SetFloat("MBG", 0.5f);
        if (!store.SaveProblem().empty()) std::abort();
    }
    FileSettingsStore again(dir, log);
    if (again.GetString("tuto") != "Ok" || again.GetFloat("MBG") != 0.5f ||
        !again.HasKey("Standard"))
        std::abort();
    return 0;
}
