/*
 * Runs the mid2delays command in-process through RunMid2Delays and checks its exit status, its
 * messages and the delay files it leaves. The fixture writes small MIDI inputs into a folder of
 * the test's own, run() captures both output streams, and read() brings a written file back for
 * ParseDelayFile to turn into delays. One test follows runs that succeed; the other walks a table
 * of refusals, where status 2 marks a bad command line and 1 a problem with the files or the notes
 * in them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "midi/BeatMap.hpp"
#include "midi/DelayFile.hpp"
#include "midi/Mid2Delays.hpp"
#include "midi/MidiFile.hpp"

namespace lanefall::midi {
namespace {

namespace fs = std::filesystem;

struct Mid2DelaysTest : ::testing::Test {
    Mid2DelaysTest() {
        // Clears what an aborted run may have left, since the tests check that certain files do
        // not exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
        File file;
        Track conductor;
        // 500000 microseconds a quarter is 120 BPM; the expected delays rest on 480 ticks to the
        // quarter, so tick 480 falls at 500 ms.
        conductor.events = {MetaText(0, meta::TrackName, "Song"), TempoEvent(0, 500000)};
        Track beat;
        beat.events = {MetaText(0, meta::TrackName, "Beat"), NoteOn(480, 0, 60, 90),
                       NoteOn(720, 0, 62, 90)};
        Track drums;
        drums.events = {MetaText(0, meta::TrackName, "Drums"), NoteOn(0, 9, 36, 90),
                        NoteOn(960, 9, 38, 90)};
        file.tracks = {conductor, beat, drums};
        WriteFile(file, dir / "song.mid");
        // Event 0 of track 1 is its name, so the second file keeps the same notes but has no track
        // called "Beat".
        file.tracks[1].events[0] = MetaText(0, meta::TrackName, "Lead");
        WriteFile(file, dir / "nobeat.mid");
        std::ofstream(dir / "text.mid") << "not midi";
        ::mkfifo((dir / "pipe.mid").c_str(), 0644);
    }
    ~Mid2DelaysTest() override { fs::remove_all(dir); }

    // Both streams are emptied first, so out and err hold the latest run only; args carries no
    // program name.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return RunMid2Delays(args, out, err);
    }
    std::string p(const char* name) const { return (dir / name).string(); }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Initialised before the constructor body that uses it; the test's name in the path keeps
    // tests run side by side out of each other's files.
    fs::path dir = fs::path(::testing::TempDir()) /
                   ("mid2delays-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(Mid2DelaysTest, WritesTheBeatTrackOrTheChosenOne) {
    // The track named "Beat" by default, beside the MIDI file.
    ASSERT_EQ(run({p("song.mid")}), 0) << err.str();
    // Notes at ticks 480 and 720 sound at 500 and 750 ms, and each delay counts from the beat
    // before: 500, then 250.
    EXPECT_EQ(ParseDelayFile(read(dir / "song.mid.txt")), (std::vector<std::int32_t>{500, 250}));
    EXPECT_NE(read(dir / "song.mid.txt").find("# Beat map of song.mid, track 2: 2 beats."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "song.mid.txt.part"));

    ASSERT_EQ(run({"--track", "3", p("song.mid"), "-o", p("drums.mid.txt")}), 0) << err.str();
    EXPECT_EQ(ParseDelayFile(read(dir / "drums.mid.txt")), (std::vector<std::int32_t>{0, 1000}));

    // The command counts channels from 1, so 10 picks the drum notes stored with channel 9; "-"
    // sends the delays to out instead of a file.
    ASSERT_EQ(run({p("song.mid"), "--channel", "10", "-o", "-"}), 0) << err.str();
    EXPECT_EQ(ParseDelayFile(out.str()), (std::vector<std::int32_t>{0, 1000}));

    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("usage: mid2delays"), std::string::npos);
}

TEST_F(Mid2DelaysTest, SaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Two rows run nobeat.mid because each checks one fragment of the message. The pipe has no
    // writer, so a run that opened it for plain reading would hang instead of failing.
    const Case cases[] = {
        {{}, 2, "no MIDI file given"},
        {{p("song.mid"), "--speed", "2"}, 2, "unknown option --speed"},
        {{p("song.mid"), p("nobeat.mid")}, 2, "one MIDI file at a time"},
        {{p("song.mid"), "--track", "2", "--channel", "1"}, 2, "one of --track and --channel"},
        {{p("song.mid"), "--track", "0"}, 2, "a track number from 1, not '0'"},
        {{p("song.mid"), "--track", "two"}, 2, "not 'two'"},
        {{p("song.mid"), "--channel", "17"}, 2, "a channel from 1 to 16"},
        {{p("song.mid"), "-o"}, 2, "-o needs a value"},
        {{p("missing.mid")}, 1, "missing.mid: cannot open the file"},
        {{p("text.mid")}, 1, "not a standard MIDI file"},
        {{p("pipe.mid")}, 1, "pipe.mid: is a FIFO, not a regular file"},
        {{p("song.mid"), "--track", "1"}, 1, "track 1 holds no note"},
        {{p("song.mid"), "--track", "9"}, 1, "there is no track 9"},
        {{p("song.mid"), "--channel", "3"}, 1, "channel 3 holds no note"},
        // The tracks are listed so the player can choose one.
        {{p("nobeat.mid")}, 1, "no track named \"Beat\"; choose one with --track N"},
        {{p("nobeat.mid")}, 1, "track 2 \"Lead\": 2 notes"},
        {{p("song.mid"), "-o", p("song.mid")}, 1, "is the MIDI file itself"},
        {{p("song.mid"), "-o", p("no-such-folder/out.mid.txt")}, 1, "cannot write the file"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(run(c.args), c.status) << line;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << line << "\n" << err.str();
    }
    // Nothing half-written was left, and the MIDI file is intact.
    EXPECT_FALSE(fs::exists(dir / "nobeat.mid.txt"));
    EXPECT_NO_THROW(ReadFile(dir / "song.mid"));
}

}  // namespace
}  // namespace lanefall::midi
