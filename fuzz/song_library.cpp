// The player's library with a song.json of any bytes: listing never throws and never lists a
// file outside the song's folder; a song added beside it is listed under its title and can be
// removed. The bytes up to the first NUL are the description, the rest the new song's title.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "TempFolder.hpp"
#include "audio/SongLibrary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    using lanefall::SongLibrary;
    static const lanefall::fuzz::TempFolder folder("lanefall-fuzz-library");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    const std::string_view info = bytes.substr(0, nul);
    const std::string title(nul == std::string_view::npos ? "" : bytes.substr(nul + 1));

    const fs::path& root = folder.Emptied();
    fs::create_directories(root / "songs" / "old");
    std::ofstream(root / "songs" / "old" / "song.json", std::ios::binary)
        .write(info.data(), static_cast<std::streamsize>(info.size()));
    std::ofstream(root / "songs" / "old" / "audio.ogg") << "sound";
    std::ofstream(root / "secret.json") << "{}";

    const SongLibrary library(root);
    for (const lanefall::LibrarySong& song : library.List()) {
        if (!song.audio.empty() && song.audio.parent_path() != root / "songs" / song.name)
            std::abort();
    }

    const fs::path source = root / "mine.wav";
    std::ofstream(source, std::ios::binary) << "RIFF";
    std::string error;
    const std::string name = library.Add(source, "500\n500\n", title, 1.0f, 120, error);
    if (name.empty()) return 0;  // a title it will not keep is refused, not half kept
    const auto listed = library.List();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const lanefall::LibrarySong& s) { return s.name == name; });
    if (it == listed.end() || !it->missing.empty()) std::abort();
    if (!library.Remove(name)) std::abort();
    return 0;
}
