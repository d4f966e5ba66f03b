#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi/BeatMap.hpp"
#include "midi/MidiFile.hpp"
#include "midi/TempoMap.hpp"

namespace lanefall::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file of the given tracks' bodies (event bytes after each chunk header).
Bytes FileOf(std::uint16_t format, std::int16_t division, const std::vector<Bytes>& tracks) {
    Bytes out = {'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 0,
                 static_cast<std::uint8_t>(format),
                 0,
                 static_cast<std::uint8_t>(tracks.size()),
                 static_cast<std::uint8_t>(static_cast<std::uint16_t>(division) >> 8),
                 static_cast<std::uint8_t>(division)};
    for (const Bytes& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, static_cast<std::uint8_t>(t.size() >> 8),
                               static_cast<std::uint8_t>(t.size())});
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

TEST(MidiFileTest, ReadsRunningStatusAndSkipsForeignChunks) {
    // Two notes under one status byte, the second released by a velocity-0 note-on; a sysex
    // event in between cancels running status, so the status byte comes again.
    Bytes track = {0x00, 0x90, 60, 100, 0x60, 60,   0,  0x00, 0xF0, 0x02, 0x7E, 0xF7,
                   0x00, 0x90, 64, 90,  0x81, 0x00, 64, 0,    0x00, 0xFF, 0x2F, 0x00};
    Bytes bytes = FileOf(0, 96, {track});
    // An unknown chunk after the header is passed over.
    bytes.insert(bytes.begin() + 14, {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2});
    File file = Read(bytes);
    ASSERT_EQ(file.tracks.size(), 1u);
    const auto& e = file.tracks[0].events;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_TRUE(e[0].IsNoteOn());
    EXPECT_EQ(e[1].tick, 96u);
    EXPECT_FALSE(e[1].IsNoteOn());  // velocity 0
    EXPECT_EQ(e[2].status, 0xF0);
    EXPECT_EQ(e[3].data1, 64);
    EXPECT_EQ(e[4].tick, 96u + 128u);
    EXPECT_TRUE(e[5].IsMeta(meta::EndOfTrack));
}

TEST(MidiFileTest, WrittenFilesReadBackEqual) {
    File file;
    file.division = 480;
    Track conductor;
    conductor.events = {MetaText(0, meta::TrackName, "Song"), TempoEvent(0, 600000),
                        EndOfTrack(1920)};
    Track beat;
    beat.events = {MetaText(0, meta::TrackName, "Beat"),
                   Program(0, 3, 80),
                   NoteOn(0, 3, 60, 100),
                   NoteOn(0, 3, 64, 100),
                   NoteOff(240, 3, 60),
                   NoteOff(240, 3, 64),
                   NoteOn(200000, 3, 67, 1)};  // a delta that needs three bytes
    file.tracks = {conductor, beat};
    File back = Read(Write(file));
    ASSERT_EQ(back.tracks.size(), 2u);
    EXPECT_EQ(back.division, 480);
    EXPECT_EQ(back.tracks[1].Name(), "Beat");
    // The writer closes the beat track, which lacked an end.
    ASSERT_EQ(back.tracks[1].events.size(), beat.events.size() + 1);
    for (std::size_t i = 0; i < beat.events.size(); ++i) {
        const Event& a = beat.events[i];
        const Event& b = back.tracks[1].events[i];
        EXPECT_EQ(std::tie(a.tick, a.status, a.meta, a.data1, a.data2, a.bytes),
                  std::tie(b.tick, b.status, b.meta, b.data1, b.data2, b.bytes))
            << "event " << i;
    }
    EXPECT_EQ(Write(back), Write(file));
}

// A write cut short by a full disk fails with the reason and leaves the file that was there.
TEST(MidiFileTest, AFileThatCannotBeWrittenWholeLeavesTheOldOne) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-midi-full-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "song.mid";
    std::ofstream(path, std::ios::binary) << "old song";
    File file;
    file.division = 480;
    Track notes;
    for (std::uint32_t i = 0; i < 400; ++i) notes.events.push_back(NoteOn(i * 10, 0, 60, 100));
    file.tracks = {notes};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A file size limit fails write() part-way, as a full disk does.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFile(file, path);
        } catch (const MidiError& e) {
            ::_exit(std::string(e.what()) == path.string() + ": cannot write the file" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old song");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(MidiFileTest, RejectsBrokenFilesWithTheReason) {
    Bytes endOnly = {0x00, 0xFF, 0x2F, 0x00};
    Bytes cutShort = FileOf(1, 96, {endOnly});
    cutShort.resize(cutShort.size() - 2);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a text file", {'h', 'e', 'l', 'l', 'o'}, "not a standard MIDI file"},
        {"a cut header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}, "header is cut short"},
        {"format 2", FileOf(2, 96, {endOnly}), "format 2"},
        {"format 0 with two tracks", FileOf(0, 96, {endOnly, endOnly}), "must hold one track"},
        {"division 0", FileOf(1, 0, {endOnly}), "division is 0"},
        {"a track past the end", cutShort, "runs past the end of the file"},
        {"data before any status", FileOf(1, 96, {{0x00, 60, 100}}), "before any status"},
        {"a five-byte delta", FileOf(1, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}),
         "longer than four bytes"},
        {"a note cut off", FileOf(1, 96, {{0x00, 0x90, 60}}), "middle of an event"},
        {"a tempo of two bytes", FileOf(1, 96, {{0x00, 0xFF, 0x51, 0x02, 1, 2}}), "three bytes"},
        {"a status byte as data", FileOf(1, 96, {{0x00, 0x90, 60, 0x90}}), "data byte"},
        {"a missing track", FileOf(1, 96, {endOnly}) /* header patched below */, "announces 2"},
    };
    for (Case c : cases) {
        if (std::string(c.what) == "a missing track") c.bytes[11] = 2;
        try {
            Read(c.bytes);
            ADD_FAILURE() << c.what << " was read";
        } catch (const MidiError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(MidiFileTest, BeatsFollowTheTempoMap) {
    // 120 BPM, then 60 BPM from the second quarter; a chord is one beat and a note-on of
    // velocity 0 none.
    File file;
    file.division = 480;
    Track conductor;
    conductor.events = {TempoEvent(0, 500000), TempoEvent(480, 1000000), EndOfTrack(1440)};
    Track beat;
    beat.events = {MetaText(0, meta::TrackName, "Beat"),
                   NoteOn(240, 0, 60, 90),
                   NoteOn(240, 0, 64, 90),
                   NoteOn(480, 0, 60, 90),
                   {720, 0x90, 0, 62, 0, {}},
                   NoteOn(960, 0, 62, 90)};
    Track other;
    other.events = {NoteOn(120, 9, 36, 90), NoteOn(960, 0, 40, 90)};
    file.tracks = {conductor, beat, other};

    EXPECT_EQ(FindTrack(file, "Beat"), 1);
    EXPECT_EQ(FindTrack(file, "Lead"), -1);
    EXPECT_EQ(BeatDelays(file, BeatSource::OfTrack(1)),
              (std::vector<std::int32_t>{250, 250, 1000}));
    // A channel gathers its notes from every track.
    EXPECT_EQ(BeatDelays(file, BeatSource::OfChannel(0)),
              (std::vector<std::int32_t>{250, 250, 1000}));
    EXPECT_EQ(BeatDelays(file, BeatSource::OfChannel(9)), (std::vector<std::int32_t>{125}));
    EXPECT_DOUBLE_EQ(LengthSeconds(file), 0.5 + 2.0);
    EXPECT_DOUBLE_EQ(TempoMap(file).StartBpm(), 120.0);

    EXPECT_THROW(BeatDelays(file, BeatSource::OfTrack(0)), MidiError);  // no notes
    EXPECT_THROW(BeatDelays(file, BeatSource::OfTrack(3)), MidiError);
    EXPECT_THROW(BeatDelays(file, BeatSource::OfChannel(5)), MidiError);
}

TEST(MidiFileTest, RoundsEveryBeatOnItsOwn) {
    // Three ticks per quarter at 120 BPM: a beat every 166.67 ms. Rounding each delay would
    // drift to 167 ms per beat; rounding each beat's time keeps the sum on the song's clock.
    File file;
    file.division = 3;
    Track beat;
    for (std::uint32_t t = 1; t <= 6; ++t) beat.events.push_back(NoteOn(t, 0, 60, 90));
    file.tracks = {beat};
    std::vector<std::int32_t> delays = BeatDelays(file, BeatSource::OfTrack(0));
    EXPECT_EQ(delays, (std::vector<std::int32_t>{167, 166, 167, 167, 166, 167}));

    // SMPTE timing: 25 frames of 40 ticks make a millisecond a tick, whatever the tempo says.
    file.division = static_cast<std::int16_t>(static_cast<std::uint16_t>(0xE728));
    file.tracks[0].events.insert(file.tracks[0].events.begin(), TempoEvent(0, 100000));
    EXPECT_EQ(BeatDelays(file, BeatSource::OfTrack(0)),
              (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1}));
}

TEST(MidiFileTest, RefusesBeatsTooFarApartForADelayFile) {
    File file;
    file.division = 1;  // a tick is half a second at 120 BPM
    Track beat;
    beat.events = {NoteOn(1, 0, 60, 90), NoteOn(1202, 0, 60, 90)};  // 600.5 s apart
    file.tracks = {beat};
    EXPECT_THROW(BeatDelays(file, BeatSource::OfTrack(0)), MidiError);
}

}  // namespace
}  // namespace lanefall::midi
