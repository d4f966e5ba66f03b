// A song the player points at, through every decoder: any bytes open as a clip that reads to
// its end and rewinds, or are refused with one ClipError. The first byte picks the file's
// name, as the sniffing and the decoders look at both.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "platform/audio/ClipLibrary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lanefall::platform;
    static const lanefall::fuzz::TempFolder folder("lanefall-fuzz-song");
    if (size == 0) return 0;
    static const char* const names[] = {"song.ogg",  "song.wav",  "song.mp3",
                                        "song.flac", "song.opus", "song"};
    const auto file = folder.Emptied() / names[data[0] % std::size(names)];
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    ClipLibrary::SongTitle(file);
    ClipRef clip;
    try {
        clip = ClipLibrary::OpenSong(file, "fuzz");
    } catch (const ClipError&) {
        return 0;
    }
    if (clip->frames() <= 0 || clip->channels() < 1 || clip->channels() > 2) std::abort();
    std::unique_ptr<PcmReader> reader = clip->OpenReader();
    if (reader == nullptr) std::abort();
    std::vector<std::int16_t> block(4096 * 2);
    // Bounded: a header may promise hours that the bytes do not hold.
    std::size_t frames = 0;
    for (int i = 0; i < 256; ++i) {
        const std::size_t got = reader->Read(block.data(), 4096);
        if (got > 4096) std::abort();
        frames += got;
        if (got == 0) break;
    }
    if (reader->Rewind() && frames > 0 && reader->Read(block.data(), 1) != 1) std::abort();
    return 0;
}
