// The standard MIDI file reader: any bytes are a file or one MidiError, and a file read writes
// back to bytes that read again.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "midi/MidiFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lanefall::midi;
    File file;
    try {
        file = Read(std::span<const std::uint8_t>(data, size));
    } catch (const MidiError&) {
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Write(file);
    } catch (const MidiError&) {
        return 0;  // events the writer will not put out (meta events it does not know)
    }
    try {
        Read(bytes);
    } catch (const MidiError&) {
        std::abort();
    }
    return 0;
}
