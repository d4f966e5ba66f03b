/*
 * Drives the menus and the game loop headlessly: a synthesised WAV is encoded to MP3, imported,
 * played at two levels, and its tempo is then halved and kept. The fixture holds the temporary
 * folder, the game and the bot, and its helpers step the game frame by frame, so time limits here
 * are counts of frames, not wall time. The steps of the single test depend on their order: the map
 * sizes, best totals and map text read after one step are what later steps are compared with.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Bot.hpp"
#include "app/SceneView.hpp"
#include "audio/SongLibrary.hpp"
#include "core/Manager.hpp"
#include "gameplay/PlayMenu.hpp"
#include "menus/BonusMenu.hpp"
#include "menus/HomeMenu.hpp"
#include "midi/DelayFile.hpp"
#include "platform/base/Json.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/Transform.hpp"
#include "support/DrivenGame.hpp"
#include "support/WavFile.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

// A player's own MP3 from import to a cleared Hard game and mended beats, played by the perfect
// bot through the menus' buttons.
namespace lanefall {
namespace {

namespace fs = std::filesystem;
using platform::Vector2;

// A mono WAV of 20 s at 120 BPM: a loud knock on every other beat, a softer one between; every
// other bar a syncopated hit stands between two silent beats, far enough from the beats around
// it for the first level's gap.
std::string grooveWav() {
    constexpr int kRate = 22050;
    std::vector<double> pcm(static_cast<std::size_t>(20 * kRate), 0);
    // The generator's state carries on from knock to knock and starts from a fixed seed, so each
    // run builds the same samples.
    std::uint32_t noise = 11;
    auto knock = [&](double at, double level, double decay) {
        for (std::size_t i = 0; i < 600; ++i) {
            const auto n = static_cast<std::size_t>(at * kRate) + i;
            if (n >= pcm.size()) break;
            noise = noise * 1664525u + 1013904223u;
            // The shift leaves 15 bits, 0 to 32767, so the noise runs from -16384 to 16383 before
            // the level and the decay scale it.
            pcm[n] += level * (static_cast<int>(noise >> 17) - 16384) *
                      std::exp(-static_cast<double>(i) / decay);
        }
    };
    // Beats run from 1.0 s to 18.5 s (b = 0 to 35). For b = 5 the hit moves from 3.5 s to 3.75 s
    // and the beat at 4.0 s is silent, so its neighbours at 3.0 s and 4.5 s are each 0.75 s away.
    for (int b = 0; 1.0 + 0.5 * b < 19; ++b) {
        const int inTwoBars = b % 8;
        if (inTwoBars == 5) knock(1.0 + 0.5 * b + 0.25, 1.0, 90);
        if (inTwoBars != 5 && inTwoBars != 6) knock(1.0 + 0.5 * b, b % 2 == 0 ? 1.0 : 0.55, 90);
    }
    std::vector<std::int16_t> samples;
    samples.reserve(pcm.size());
    for (double v : pcm)
        samples.push_back(static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0)));
    return testing::MonoWav(samples, kRate);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class MySongs : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir);
        // With 64 frames to a second of game time, 64 * n frames in the helpers and the test stand
        // for n seconds.
        game.headless.Virtual().SetFrameTime(1.0f / 64);
        game.engine.SetDataFolder(dir / "data");
        game.backend.AddDriver(bot);
        frames(2);
        bonus = dynamic_cast<BonusMenu*>(ui().GetMenu(MenuType::Bonus));
        play = dynamic_cast<PlayMenu*>(ui().GetMenu(MenuType::Play));
        ASSERT_NE(bonus, nullptr);
        ASSERT_NE(play, nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }

    static UiManager& ui() { return *Manager::UI(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game.engine.RunFrame();
    }
    void press(Vector2 at) {
        // The press is set for a coming frame, so it has no effect until frames run; the two
        // frames here carry the game past it before the caller looks at the result.
        game.headless.PressPointerAt(game.engine.FrameCount() + 1, at);
        frames(2);
    }
    bool playing() const {
        return view::TopMenu() == play && play->marker().canMove && !play->flow().gameOver;
    }
    // Until the song ends and its tally is done; the scores of its hits.
    std::vector<int> playToTheEnd() {
        // The limit is 40 s of game time, twice the length of the song, so a game that never ends
        // fails the check below instead of hanging.
        for (int i = 0; i < 64 * 40 && !play->flow().checkGameOver; ++i) frames(1);
        EXPECT_TRUE(play->flow().checkGameOver);
        // The scores are copied as soon as the game is over, before the 8 s of frames that let the
        // tally finish.
        std::vector<int> scores = play->flow().overTok->AllScore;
        frames(64 * 8);
        return scores;
    }
    void backToMySongs() {
        ui().CloseMenu(MenuType::Over);
        ui().CloseMenu(MenuType::Play);
        ui().DisplayMenu(MenuType::Bonus, nullptr);
        // The menu is not taken to be active at once after DisplayMenu; frames run until it is, up
        // to 120.
        for (int i = 0; i < 120 && !bonus->IsActive; ++i) frames(1);
        ASSERT_TRUE(bonus->IsActive);
    }
    std::string rowText(const char* child) {
        platform::Transform* node = bonus->LibraryRows.at(0)->transform().Find(child);
        // A missing child gives "?", so the comparison in the test fails with a readable value
        // instead of dereferencing null.
        return node != nullptr ? node->gameObject().GetComponent<platform::Text>()->text : "?";
    }
    std::shared_ptr<PlayModeToken> token() {
        // Null when the last token is of another type, so call this once a game from the song list
        // has started.
        return std::dynamic_pointer_cast<PlayModeToken>(play->flow().GetLastTok);
    }

    // The process id keeps test processes running at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("lanefall-mysongs-" + std::to_string(::getpid()));
    testing::DrivenGame game{std::nullopt};
    Bot bot{Bot::Style::Perfect, 1};
    BonusMenu* bonus = nullptr;
    PlayMenu* play = nullptr;
};

TEST_F(MySongs, AnImportedMp3IsClearedOnHardItsBeatsAdjustedAndItsRowShowsEachBest) {
    // The temporary stream is closed at the end of this statement, so the whole WAV is on disk
    // before the encoder reads it.
    std::ofstream(dir / "groove.wav", std::ios::binary) << grooveWav();
    const fs::path mp3 = dir / "groove.mp3";
    const std::string encode =
        "lame --quiet -b 128 '" + (dir / "groove.wav").string() + "' '" + mp3.string() + "'";
    // A failing encoder is treated like a missing one: the test is skipped, and TearDown still
    // removes the folder.
    if (std::system(encode.c_str()) != 0 || !fs::exists(mp3))
        GTEST_SKIP() << "lame is not installed (scripts/deps installs it)";

    // Imported as a player does: Import on Home, the song, no beat file; the game listens.
    for (int i = 0; i < 200 && !ui().GetMenu(MenuType::Home)->IsActive; ++i) frames(1);
    press({0, -520});
    for (int i = 0; i < 120 && !bonus->IsActive; ++i) frames(1);
    ASSERT_TRUE(bonus->IsActive);
    // Both answers are queued before the press that asks for them, the song's first and the beat
    // file's second.
    game.headless.Files().AnswerInAdvance(mp3.string());
    game.headless.Files().AnswerInAdvance("");
    press({0, -410});
    for (int i = 0; i < 10 && !bonus->listening; ++i) frames(1);
    ASSERT_NE(bonus->listening, nullptr);
    // The loop after this counts frames, which can pass faster than the song is analysed, so the
    // listening is waited for first.
    bonus->listening->Wait();
    for (int i = 0; i < 120 && !playing(); ++i) frames(1);
    ASSERT_TRUE(playing());
    EXPECT_EQ(token()->LibraryLevel, "Normal");
    const std::string entry = token()->LibraryName;
    ASSERT_EQ(entry, "groove");
    const fs::path folder = dir / "data" / "songs" / entry;
    const std::vector<int> normal = playToTheEnd();
    backToMySongs();

    // Three maps, each harder than the one before.
    std::vector<std::size_t> sizes;
    // The sizes follow the order of kSongLevels; below, index 1 is compared with the Normal game
    // and index 2 with the Hard one.
    for (SongLevel level : kSongLevels)
        sizes.push_back(ParseDelayFile(readAll(folder / SongLibrary::MapFile(level))).size());
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    // One score for each map entry means that the bot missed none and that the game played this
    // very map.
    EXPECT_EQ(normal.size(), sizes[1]);
    const std::int32_t normalBest = SongLibrary::BestTotal(game.store, entry, SongLevel::Normal);
    EXPECT_GT(normalBest, 0);
    EXPECT_EQ(rowText("Level"), "Normal");

    // Hard, chosen on the row and remembered: every obstacle hit for 3.
    press({165, 212});
    EXPECT_EQ(rowText("Level"), "Hard");
    EXPECT_EQ(SongLibrary::ChosenLevel(game.store, entry), SongLevel::Hard);
    press({395, 212});
    for (int i = 0; i < 120 && !playing(); ++i) frames(1);
    ASSERT_TRUE(playing());
    EXPECT_EQ(token()->LibraryLevel, "Hard");
    EXPECT_EQ(token()->Level, kHardLevel);  // faster, more lanes
    const std::vector<int> hard = playToTheEnd();
    EXPECT_EQ(hard.size(), sizes[2]);
    for (int s : hard) EXPECT_EQ(s, 3);
    const std::int32_t hardBest = SongLibrary::BestTotal(game.store, entry, SongLevel::Hard);
    // Hard's map has more entries than Normal's and each was hit for 3, so its total has to be the
    // larger one.
    EXPECT_GT(hardBest, normalBest);
    backToMySongs();
    EXPECT_EQ(rowText("Bests"), "Best Easy 0 \u00b7 Normal " + std::to_string(normalBest) +
                                    " \u00b7 Hard " + std::to_string(hardBest));

    // Adjust beats: the song plays with its clicks; halved, kept, the maps are made again.
    const std::string hardBefore = readAll(folder / "hard.mid.txt");
    press({300, 212});
    ASSERT_TRUE(bonus->AdjustPanel->activeSelf());
    EXPECT_EQ(bonus->AdjustInfo->text, "120 BPM");
    // Three seconds at 120 BPM span 6 beats. Clicks counted from the song's start come to 6 or 7,
    // and from the first knock at 1 s to 4 or 5, so the bounds admit both.
    frames(64 * 3);
    EXPECT_GE(bonus->clicksPlayed, 4u);
    EXPECT_LE(bonus->clicksPlayed, 7u);
    press({230, 160});  // Tempo ÷2
    EXPECT_EQ(bonus->AdjustInfo->text, "60 BPM");
    press({-230, 380 - 760});  // Keep
    EXPECT_FALSE(bonus->AdjustPanel->activeSelf());
    EXPECT_EQ(bonus->Message->text, "Beats of groove kept at 60 BPM");
    EXPECT_NE(readAll(folder / "hard.mid.txt"), hardBefore);
    const auto info = platform::Json::parse(readAll(folder / "song.json"));
    // The stored tempo is a floating-point number, so it is compared within 0.5, while the labels
    // show whole BPM.
    EXPECT_NEAR(info["bpm"].get<double>(), 60, 0.5);
    EXPECT_TRUE(rowText("Details").starts_with("0:20 \u00b7 60 BPM")) << rowText("Details");
    // Making the maps again must leave the best totals as they were.
    EXPECT_EQ(rowText("Bests"), "Best Easy 0 \u00b7 Normal " + std::to_string(normalBest) +
                                    " \u00b7 Hard " + std::to_string(hardBest));
    // Played again on the mended map, Hard is still cleared.
    press({395, 212});
    for (int i = 0; i < 120 && !playing(); ++i) frames(1);
    ASSERT_TRUE(playing());
    // The token's bytes are compared with the file on disk, which shows that the game runs on the
    // remade map and not on the one loaded earlier.
    EXPECT_EQ(std::string(token()->data.begin(), token()->data.end()),
              readAll(folder / "hard.mid.txt"));
    for (int s : playToTheEnd()) EXPECT_EQ(s, 3);
}

}  // namespace
}  // namespace lanefall
