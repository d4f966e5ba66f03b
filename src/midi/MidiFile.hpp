#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lanefall::midi {

// A file that is not a standard MIDI file we can read; the message says where and why.
class MidiError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One event of a track, at an absolute tick.
struct Event {
    std::uint32_t tick = 0;
    std::uint8_t status = 0;  // 0x80-0xEF channel message, 0xFF meta, 0xF0/0xF7 system exclusive
    std::uint8_t meta = 0;    // the meta type when status is 0xFF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::vector<std::uint8_t> bytes;  // payload of a meta or system exclusive event

    bool IsChannel() const { return status >= 0x80 && status < 0xF0; }
    int Channel() const { return status & 0x0F; }
    // A note-on of velocity 0 is a note-off by convention.
    bool IsNoteOn() const { return (status & 0xF0) == 0x90 && data2 > 0; }
    bool IsMeta(std::uint8_t type) const { return status == 0xFF && meta == type; }
};

namespace meta {
constexpr std::uint8_t Text = 0x01;
constexpr std::uint8_t Copyright = 0x02;
constexpr std::uint8_t TrackName = 0x03;
constexpr std::uint8_t EndOfTrack = 0x2F;
constexpr std::uint8_t Tempo = 0x51;
constexpr std::uint8_t TimeSignature = 0x58;
}  // namespace meta

struct Track {
    std::vector<Event> events;  // in tick order

    // The text of the first track-name event, or empty.
    std::string Name() const;
    // The tick of the last event (its end-of-track, when it has one).
    std::uint32_t EndTick() const { return events.empty() ? 0 : events.back().tick; }
};

struct File {
    std::uint16_t format = 1;  // 0 or 1
    // Ticks per quarter note when positive; a negative value is SMPTE timing: the high byte is
    // minus the frames per second and the low byte the ticks per frame.
    std::int16_t division = 480;
    std::vector<Track> tracks;
};

// Reads a format 0 or 1 file. Throws MidiError naming the byte offset of a fault.
File Read(std::span<const std::uint8_t> bytes);
// Throws MidiError naming the file when it cannot be read or is not a MIDI file.
File ReadFile(const std::filesystem::path& path);

// Writes the file with running status; adds an end-of-track where a track lacks one. Throws
// MidiError for events out of tick order or malformed.
std::vector<std::uint8_t> Write(const File& file);
void WriteFile(const File& file, const std::filesystem::path& path);

// Helpers for building tracks.
Event NoteOn(std::uint32_t tick, int channel, int key, int velocity);
Event NoteOff(std::uint32_t tick, int channel, int key);
Event Control(std::uint32_t tick, int channel, int controller, int value);
Event Program(std::uint32_t tick, int channel, int program);
Event MetaText(std::uint32_t tick, std::uint8_t type, std::string_view text);
Event TempoEvent(std::uint32_t tick, std::uint32_t microsecondsPerQuarter);
Event EndOfTrack(std::uint32_t tick);

}  // namespace lanefall::midi
