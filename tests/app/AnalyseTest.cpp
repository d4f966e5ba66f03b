/*
 * Runs the built program with --analyse on a song made here and on files it must refuse, and
 * checks the exit status, the JSON and the files left behind. The song's beats are known by
 * construction, so the tempo, the beat times and the three maps can be held against known values.
 * The fixture gives each test a temporary folder for the song, the report and the data folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/RunCommand.hpp"
#include "support/WavFile.hpp"

// lanefall --analyse: the listener's findings on a file, as JSON, nothing played.
namespace {

namespace fs = std::filesystem;

// A mono WAV of knocks every half second from 1 s on (120 BPM), for `seconds`.
std::string knocksWav(double seconds) {
    constexpr int kRate = 22050;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * kRate));
    // A fixed starting value makes the samples the same on every run.
    std::uint32_t noise = 5;
    // 0.5 is exact in binary, so the steps gather no rounding error: 12 s of sound hold 22 knocks,
    // the first at 1 s and the last at 11.5 s.
    for (double at = 1.0; at < seconds; at += 0.5)
        for (std::size_t i = 0; i < 500; ++i) {
            const auto n = static_cast<std::size_t>(at * kRate) + i;
            if (n >= pcm.size()) break;
            noise = noise * 1664525u + 1013904223u;
            // noise >> 17 leaves 15 bits, 0 to 32767, so taking off 16384 centres the burst on
            // zero. The factor falls to 1/e after 90 samples, about 4 ms at this rate, which gives
            // each knock a sharp onset.
            pcm[n] = static_cast<std::int16_t>((static_cast<int>(noise >> 17) - 16384) *
                                               std::exp(-static_cast<double>(i) / 90.0));
        }
    return lanefall::testing::MonoWav(pcm, kRate);
}

struct Analyse : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("lanefall-analyse-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    lanefall::testing::CommandOutcome run(const std::string& args, const char* errors = "2>&1") {
        return lanefall::testing::RunCommand(std::string(LANEFALL_BINARY) + " --data-dir " +
                                             (dir / "data").string() + " " + args + " " + errors);
    }
};

TEST_F(Analyse, WritesTheTempoTheBeatsAndTheThreeMapsAsJson) {
    const fs::path song = dir / "knocks.wav";
    // The stream is a temporary, closed at the end of the statement, so the whole song is on disk
    // before the run starts.
    std::ofstream(song, std::ios::binary) << knocksWav(12);
    // To standard output, the log kept off it; and to a file, the same.
    const auto out = run("--analyse " + song.string() + " --report -", "2>/dev/null");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    const nlohmann::json json = nlohmann::json::parse(out.output, nullptr, false);
    ASSERT_TRUE(json.is_object()) << out.output;
    EXPECT_EQ(json["file"], song.string());
    EXPECT_NEAR(json["seconds"].get<double>(), 12, 0.01);
    EXPECT_NEAR(json["tempo"].get<double>(), 120, 1);
    EXPECT_GE(json["listen_seconds"].get<double>(), 0);
    // Of the 22 knocks up to four may go unheard.
    ASSERT_GE(json["beats"].size(), 18u);
    for (const auto& b : json["beats"]) {
        const double t = b.get<double>();
        // remainder measures to the nearest half second on either side: a beat at 1.98 gives -0.02
        // and passes, one at 2.1 gives 0.1 and fails.
        EXPECT_NEAR(std::remainder(t - 1.0, 0.5), 0, 0.03) << t;
    }
    const nlohmann::json& maps = json["maps"];
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_GE(maps["Normal"].size(), 18u);
    EXPECT_LT(maps["Easy"].size(), maps["Normal"].size());
    EXPECT_GE(maps["Hard"].size(), maps["Normal"].size());
    for (const char* level : {"Easy", "Normal", "Hard"})
        for (std::size_t i = 1; i < maps[level].size(); ++i)
            EXPECT_GT(maps[level][i].get<double>() - maps[level][i - 1].get<double>(), 0.45)
                << level << " at " << maps[level][i];

    const auto toFile =
        run("--analyse " + song.string() + " --report " + (dir / "a.json").string());
    ASSERT_EQ(toFile.exitCode, 0) << toFile.output;
    std::ifstream in(dir / "a.json");
    const nlohmann::json written = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(written.is_object());
    EXPECT_EQ(written["maps"], json["maps"]);
    EXPECT_FALSE(fs::exists(dir / "data" / "settings.json"));  // nothing of a game's
}

// The exit status tells the cases apart: 1 for a song that cannot be played, 2 for a --report that
// names the song itself, which is a fault in the arguments.
TEST_F(Analyse, AFileItCannotReadIsRefusedAsTheMenuRefusesIt) {
    std::ofstream(dir / "notes.mp3") << "not a song";
    struct Case {
        std::string file, args, says;
        int code;
    };
    const Case cases[] = {
        {"gone.mp3", "--report -", "Cannot play gone.mp3: it does not exist", 1},
        {"notes.mp3", "--report -", "Cannot play notes.mp3: ", 1},
        {".", "--report -", "Cannot play .: it is a folder", 1},
        // Never written over the song it listens to.
        {"notes.mp3", "--report " + (dir / "notes.mp3").string(),
         "is the file of --analyse, which this run reads", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = run("--analyse " + (dir / c.file).string() + " " + c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // No brace in the output means that no JSON was begun for a refused file.
        EXPECT_EQ(r.output.find('{'), std::string::npos) << r.output;
    }
    std::ifstream kept(dir / "notes.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a song");
}

}  // namespace
