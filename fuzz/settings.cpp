// The settings reader with one save and a re-read: any file loads (as it is, or moved aside),
// a save after it succeeds, and the saved values read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/FileSettingsStore.hpp"
#include "platform/Log.hpp"

namespace {

// One folder for the whole run, removed when the run ends.
struct Scratch {
    std::filesystem::path path;
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& Folder() {
    static const Scratch folder{[] {
        std::string name = (std::filesystem::temp_directory_path() / "lanefall-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        return std::filesystem::path(name);
    }()};
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanefall::platform::FileSettingsStore;
    const auto& dir = Folder();
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e);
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
