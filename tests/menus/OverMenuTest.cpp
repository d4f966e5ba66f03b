/*
 * Drives the game-over menu frame by frame in a test engine and checks what it shows, what it
 * stores and which menus are open afterwards. A test builds a token describing a finished game,
 * opens the menu with it, lets the buttons fly in and the tally count the hits, then reads the
 * menu's public fields and the settings store. Tests about what opening itself sets call
 * DisplayMenu directly and run no frame. Totals follow from the grades: a 0 gives 25 points, a 2
 * gives 75 and a 3 gives 100. Passes of a loop share one store, so values left by an earlier pass
 * count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/DetailScriptable.hpp"
#include "core/GameType.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "menus/OverMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/CaseName.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::Vector2;

// Pointer positions handed to press(), fixed here and not read from the menu, so moving either
// button in the layout makes the press miss it.
constexpr Vector2 kReplay{0, -500}, kHome{0, -660};

// Both parts are needed to find a song's record: a known name under another category matches
// nothing.
struct Song {
    std::string category, name;
};

struct OverMenuTest : ::testing::Test {
    void SetUp() override {
        testing::LoadGameScene(t);
        t.Frames(1);
        // A game ends over the play screen, not over home.
        Manager::UI()->CloseMenu(MenuType::Home);
    }
    // Looked up anew on each call. The throw stands in for an ASSERT, which needs a void function;
    // gtest reports it as a failure of the running test.
    OverMenu& over() {
        auto* m = dynamic_cast<OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
        if (m == nullptr) throw std::runtime_error("game-over menu missing");
        return *m;
    }
    // Tests read back() as the menu now in front, and compare the whole list when nothing else may
    // be open.
    std::vector<MenuType> open() {
        std::vector<MenuType> types;
        for (UiParent* m : Manager::UI()->OpenMenus()) types.push_back(m->ThisType());
        return types;
    }
    // Each score is one hit's grade, 0 to 3, and doubles as the index of its label and colour. The
    // songs go into two parallel vectors, so category and name share an index. With custom the
    // player chose the songs; without it the mode did. Passing search as false stands for an
    // imported song. The token is shared, so a test can still change End, AllError or the mode
    // before opening the menu with it.
    std::shared_ptr<GameOverToken> token(std::vector<std::int32_t> scores,
                                         std::vector<Song> songs = {}, bool custom = false,
                                         bool perfect = false, bool search = true) {
        auto tok = std::make_shared<GameOverToken>();
        tok->AllScore = std::move(scores);
        tok->Perfect = perfect;
        tok->searchData = search;
        tok->End = GameEnd::SongCleared;
        tok->playToke = std::make_shared<PlayModeToken>();
        tok->playToke->ThisMode = GameType::Standard;
        tok->playToke->CustomMusique = custom;
        for (const Song& s : songs) {
            tok->playToke->CategorieName.push_back(s.category);
            tok->playToke->MusicName.push_back(s.name);
        }
        return tok;
    }
    // Opens the menu and runs frames until the buttons have flown in.
    void openOver(std::shared_ptr<GameOverToken> tok) {
        Manager::UI()->DisplayMenu(MenuType::Over, std::move(tok));
        for (int i = 0; i < 200 && !over().IsActive; ++i) t.Frames(1);
        // A failed ASSERT leaves this helper alone; the calling test runs on.
        ASSERT_TRUE(over().IsActive);
    }
    // currScore holds one counter per grade, so their sum is the number of hits tallied so far:
    // {2, 0, 1, 0} means three hits.
    int counted() {
        int sum = 0;
        for (std::int32_t c : over().currScore) sum += c;
        return sum;
    }
    // The frame after the loop gives the menu a chance to act on the finished tally, and it runs
    // for a game without hits too, where the loop ends at once. Reaching maxFrames is not reported
    // here; the caller's checks on totals or records have to show it.
    void finishTally(int maxFrames = 2000) {
        const auto n = static_cast<int>(over().getScores.size());
        for (int i = 0; i < maxFrames && counted() < n; ++i) t.Frames(1);
        t.Frames(1);
    }
    void press(Vector2 at) {
        // The press is booked for the coming frame's number, so it has to be set before that frame
        // runs.
        t.backend.PressPointerAt(t.engine.FrameCount() + 1, at);
        t.Frames(1);
    }
    // The Standard list the panels show, checked against what was stored of it.
    DetailScriptable standardRecord() {
        for (const DetailScriptable* d : over().DetailList)
            if (d->ThisType == GameType::Standard) {
                const std::string text =
                    t.store.GetString(SettingsKeys::RecordKey(d->Name), SettingsKeys::NoRecord);
                // Nothing stored yet is no failure: the list in memory is then returned unchecked.
                if (text != SettingsKeys::NoRecord) {
                    auto stored = DetailFromText(text);
                    EXPECT_TRUE(stored.has_value());
                    if (stored) {
                        EXPECT_EQ(stored->AllDetail, d->AllDetail);
                    }
                }
                // Returned by value, so a test can hold the record while further games change the
                // menu's own list.
                return *d;
            }
        throw std::runtime_error("no Standard list");
    }
    // The result refers into the list passed in. With a temporary, as in song(standardRecord(),
    // "Skyline").UnLock, it must be used within the same expression.
    static const AllDetail& song(const DetailScriptable& list, const std::string& name) {
        for (const AllDetail& d : list.AllDetail)
            if (d.AudioName == name) return d;
        throw std::runtime_error("no song " + name);
    }

    // gtest builds a new fixture for each test, so engine and store start afresh there, but not
    // between the passes of a loop inside a test.
    testing::TestEngine t;
};

TEST_F(OverMenuTest, TallyFillsEachLabelAndTheRunningTotal) {
    t.Frames(1, 0.01f);
    openOver(token({0, 0, 2}));
    std::vector<std::string> totals;
    for (int i = 0; i < 200 && counted() < 3; ++i) {
        t.Frames(1);
        // Only changes are kept, so frames that count nothing leave no trace. The text is read
        // after the frame and before the loop's condition, so the last total is recorded as well.
        if (totals.empty() || totals.back() != over().TotalScore->text)
            totals.push_back(over().TotalScore->text);
    }
    // Two hits of grade 0 add 25 each and the grade 2 adds 75: 0, 25, 50, 125. Two hits counted in
    // one frame would skip a value and fail here.
    EXPECT_EQ(totals, (std::vector<std::string>{"0", "25", "50", "125"}));
    std::vector<std::string> labels;
    for (platform::Text* l : over().ScoreType) labels.push_back(l->text);
    // Labels are indexed by grade: two hits of grade 0, one of grade 2.
    EXPECT_EQ(labels, (std::vector<std::string>{"2", "0", "1", "0"}));

    // Opening again starts from zero.
    Manager::UI()->CloseMenu(MenuType::Over);
    // No frame runs after this call, so the zeros below must come from opening the menu and not
    // from a later update.
    Manager::UI()->DisplayMenu(MenuType::Over, token({3}));
    EXPECT_EQ(over().TotalScore->text, "0");
    EXPECT_EQ(over().ScoreType[0]->text, "0");
    EXPECT_EQ(over().totalScore, 0);
}

TEST_F(OverMenuTest, FewHitsWaitBeforeEachOne) {
    t.Frames(1, 0.01f);
    openOver(token(std::vector<std::int32_t>(10, 1)));
    // The tally has counted nothing while the buttons flew in, which lets the time taken below
    // serve as zero for the hits.
    EXPECT_EQ(counted(), 0);
    std::vector<double> at;
    const double start = t.engine.Time();
    for (int i = 0; i < 300 && counted() < 10; ++i) {
        const int before = counted();
        t.Frames(1);
        if (counted() != before) {
            EXPECT_EQ(counted(), before + 1);
            at.push_back(t.engine.Time() - start);
        }
    }
    ASSERT_EQ(at.size(), 10u);
    // Hit i is due at 0.1 * (i + 1) seconds. A wait ends on a frame boundary and the overruns add
    // up, so the tolerance grows along: 0.015 s for the first hit, 0.15 s for the tenth.
    for (std::size_t i = 0; i < at.size(); ++i)
        EXPECT_NEAR(at[i], 0.1 * static_cast<double>(i + 1), 0.015 * static_cast<double>(i + 1))
            << "hit " << i;
}

// However many hits and however long the frames, the tally reaches its total within two
// seconds of game time, with every hit counted once.
TEST_F(OverMenuTest, TallyEndsWithinTwoSecondsWhateverTheHitsAndFrames) {
    struct Case {
        int hits;
        float frame;
    };
    for (Case c :
         {Case{1, 1 / 60.f}, Case{99, 1 / 30.f}, Case{99, 0.1f}, Case{250, 1 / 60.f},
          Case{1000, 0.01f}, Case{1000, 1 / 30.f}, Case{20000, 1 / 30.f}, Case{20000, 0.25f}}) {
        SCOPED_TRACE(std::to_string(c.hits) + " hits, frames of " + std::to_string(c.frame));
        Manager::UI()->CloseMenu(MenuType::Over);
        t.Frames(1, c.frame);
        openOver(token(std::vector<std::int32_t>(static_cast<std::size_t>(c.hits), 2)));
        // The loop below gives up after 5 s, well past the limit, so a tally that is merely late
        // still finishes and fails on its time, while a stalled one fails on its count.
        const double start = t.engine.Time();
        while (counted() < c.hits && t.engine.Time() - start < 5) t.Frames(1);
        EXPECT_EQ(counted(), c.hits);
        // One frame is allowed on top, since the tally can only be seen to end at a frame's end.
        EXPECT_LE(t.engine.Time() - start, 2.0 + c.frame);
        EXPECT_EQ(over().TotalScore->text, std::to_string(75 * c.hits));
        EXPECT_EQ(over().ScoreType[2]->text, std::to_string(c.hits));
    }
}

// A button keeps its colour from one visit to the next (Replay used to come up in a new colour
// each time), and the buttons of one menu differ.
TEST_F(OverMenuTest, ButtonsKeepTheirColoursFromVisitToVisit) {
    std::vector<std::vector<platform::Color>> visits;
    // A colour picked at random could match once by chance; five later visits compared with the
    // first make that unlikely.
    for (int visit = 0; visit < 6; ++visit) {
        Manager::UI()->CloseMenu(MenuType::Over);
        openOver(token({3}));
        t.Frames(30);
        std::vector<platform::Color> colours;
        for (platform::Transform* button : over().AllButton)
            colours.push_back(button->gameObject().GetComponent<platform::Image>()->color);
        visits.push_back(colours);
    }
    // Fatal, because the next check indexes both buttons.
    ASSERT_EQ(visits[0].size(), 2u);
    EXPECT_NE(visits[0][0], visits[0][1]);
    const auto& palette = Manager::UI()->MenuColor;
    for (const platform::Color& c : visits[0])
        EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end());
    for (std::size_t v = 1; v < visits.size(); ++v)
        EXPECT_EQ(visits[v], visits[0]) << "visit " << v;
}

TEST_F(OverMenuTest, BestTotalIsKeptOnlyWhenBeaten) {
    SettingsKeys::WriteBestTotal(t.store, GameType::Standard, 700);
    openOver(token(std::vector<std::int32_t>(5, 3)));  // 500
    finishTally();
    // Five hits of grade 3 make 500, below the stored 700, which must survive.
    EXPECT_EQ(SettingsKeys::ReadBestTotal(t.store, GameType::Standard), 700);

    Manager::UI()->CloseMenu(MenuType::Over);
    openOver(token(std::vector<std::int32_t>(9, 3)));  // 900
    finishTally();
    EXPECT_EQ(SettingsKeys::ReadBestTotal(t.store, GameType::Standard), 900);
}

// The results say what happened: cleared or lost and why, best combo, accuracy (points out of
// 3 per hit), the songs, and "New best!" once the tally beats the stored best.
TEST_F(OverMenuTest, ResultsSayHowTheGameEndedAndHowItWent) {
    // The rows share this store, so their order matters. The first makes 500 and beats 400; the
    // second makes 100 + 25 + 75 = 200 and is measured against 500.
    SettingsKeys::WriteBestTotal(t.store, GameType::Standard, 400);
    struct Row {
        GameEnd end;
        std::vector<std::int32_t> hits;
        std::int32_t combo;
        const char* title;
        const char* cause;
        const char* stats;
        bool best;
    };
    // Accuracy in the second row is 5 points of 9, or 55.6 %, shown as 56%. With no hits there is
    // nothing to divide by, and the accuracy is left out of the text.
    const Row rows[] = {
        {GameEnd::SongCleared,
         {3, 3, 3, 3, 3},
         5,
         "Song cleared",
         "",
         "Best combo 5   Accuracy 100%",
         true},
        {GameEnd::MissedBeat,
         {3, 0, 2},
         3,
         "Game over",
         "Missed a beat",
         "Best combo 3   Accuracy 56%",
         false},
        {GameEnd::StrayPress,
         {},
         0,
         "Game over",
         "Pressed with nothing to hit",
         "Best combo 0",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title + std::string(" ") + row.cause);
        auto tok = token(row.hits, {{"Piano", "Daybreak"}, {"SynthPop", "Skyline"}});
        tok->End = row.end;
        tok->BestCombo = row.combo;
        openOver(tok);
        EXPECT_EQ(over().Title->text, row.title);
        EXPECT_EQ(over().Cause->text, row.cause);
        EXPECT_EQ(over().Stats->text, row.stats);
        EXPECT_EQ(over().Songs->text, "Songs: Daybreak, Skyline");
        EXPECT_FALSE(over().NewBest->activeSelf()) << "not before the tally is done";
        finishTally();
        t.Frames(2);
        EXPECT_EQ(over().NewBest->activeSelf(), row.best);
        Manager::UI()->CloseMenu(MenuType::Over);
    }
}

// The timing of the game's hits: mean and spread in words, a histogram of 5 ms bins coloured
// by the best grade in each, a Miss row, and the offer to move the audio offset by the mean
// once it is more than 10 ms off over at least 20 hits.
TEST_F(OverMenuTest, ResultsShowTheTimingAndOfferTheMeanAsTheOffset) {
    struct Row {
        std::vector<float> errors;  // the hits' errors; every hit scores 3 but the last 2
        std::int32_t misses;
        const char* timing;
        const char* offer;  // null: not offered
        int bars;           // bins with hits
    };
    // The late hits become twelve of 25 and twelve of 35: mean 30, each 5 away from it. The few
    // are 40 ms off, far beyond the 10 ms needed, but at 19 they are one hit short of an offer.
    std::vector<float> late(24, 25), early(22, -10), few(19, 40), none;
    for (std::size_t i = 0; i < late.size(); i += 2) late[i] = 35;  // 30 ms late, spread 5
    early.push_back(-26);
    // The sum is -220 - 26 - 30 = -276 over 24 hits, so -11.5, which rounds away from zero to 12
    // early. The errors -26 and -30 share a bin, hence two bars.
    early.push_back(-30);  // mean about -11.5
    // The negative offer is written with the minus sign U+2212; a plain hyphen would not compare
    // equal.
    const Row rows[] = {
        {late, 2, "30 ms late on average, spread 5 ms", "Apply +30 ms to the audio offset", 2},
        {early, 0, "12 ms early on average, spread 5 ms", "Apply \u221212 ms to the audio offset",
         2},
        {few, 1, "40 ms late on average, spread 0 ms", nullptr, 1},
        {none, 4, "", nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timing);
        std::vector<std::int32_t> scores(row.errors.size(), 3);
        // The size check keeps the row without hits from indexing before the start of the vector.
        if (scores.size() >= 2) scores[scores.size() - 1] = scores[scores.size() - 2] = 2;
        auto tok = token(scores);
        tok->AllError = row.errors;
        tok->Misses = row.misses;
        // Written again for each row, since an accepted offer changes it. Starting from 5 rather
        // than 0 tells adding from replacing: the rows end at 35 and -7.
        SettingsKeys::WriteAudioOffset(t.store, 5);
        openOver(tok);
        EXPECT_EQ(over().Timing->text, row.timing);
        EXPECT_EQ(over().MissCount->text, std::to_string(row.misses));
        int shown = 0;
        // The histogram may have other children, so bars are told by name, and inactive ones are
        // not counted.
        for (const platform::Transform* bar : over().Histogram->children())
            if (bar->gameObject().Name() == "Bar" && bar->gameObject().activeSelf()) ++shown;
        EXPECT_EQ(shown, row.bars);
        EXPECT_EQ(over().ApplyOffset->gameObject().activeSelf(), row.offer != nullptr);
        if (row.offer != nullptr) {
            EXPECT_EQ(over().ApplyOffset->gameObject().GetComponent<platform::Text>()->text,
                      row.offer);
            finishTally();
            press({over().ApplyOffset->localPosition.x, over().ApplyOffset->localPosition.y});
            EXPECT_EQ(SettingsKeys::ReadAudioOffset(t.store), 5 + (row.errors[0] > 0 ? 30 : -12));
            EXPECT_NE(over().ApplyOffset->gameObject().GetComponent<platform::Text>()->text.find(
                          "Audio offset is now"),
                      std::string::npos);
        }
        Manager::UI()->CloseMenu(MenuType::Over);
    }
    // At a practice speed the errors are in the slowed song's time: no offset is offered.
    auto slowed = token(std::vector<std::int32_t>(late.size(), 3));
    // The same 24 errors were offered as +30 ms above, so the practice speed is what withholds the
    // offer here.
    slowed->AllError = late;
    slowed->playToke->Practice = 50;
    openOver(slowed);
    EXPECT_EQ(over().Timing->text, "30 ms late on average, spread 5 ms");
    EXPECT_FALSE(over().ApplyOffset->gameObject().activeSelf());
}

// The histogram's bars take the judgement colours: a bin of Perfect hits is gold, a bin whose
// best is Great is blue.
TEST_F(OverMenuTest, HistogramBinsTakeTheColourOfTheirBestGrade) {
    auto tok = token({3, 3, 2, 1});
    // Errors pair with scores by index. 1 and 2 share the bin from 0 to 5 ms, 21 and 41 get bins
    // of their own, so three bars are expected, read in child order from early to late.
    tok->AllError = {1, 2, 21, 41};
    openOver(tok);
    std::vector<platform::Color> colours;
    for (const platform::Transform* bar : over().Histogram->children())
        if (bar->gameObject().Name() == "Bar" && bar->gameObject().activeSelf())
            colours.push_back(bar->gameObject().GetComponent<platform::Image>()->color);
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0], over().JudgementColor[3]);
    EXPECT_EQ(colours[1], over().JudgementColor[2]);
    EXPECT_EQ(colours[2], over().JudgementColor[1]);
}

TEST_F(OverMenuTest, EmptyGameCountsNothingButStillUnlocks) {
    openOver(token({}, {{"SynthPop", "Skyline"}}));
    t.Frames(3);
    EXPECT_EQ(over().TotalScore->text, "0");
    EXPECT_EQ(counted(), 0);
    // Skyline starts out locked, so this flag can only come from the game just recorded, even
    // though it had no hit.
    EXPECT_TRUE(song(standardRecord(), "Skyline").UnLock);
}

// The two records as they stand before a game. A case that expects kDay or kSky itself expects
// that song to stay unchanged.
const AllDetail kDay{"Piano", "Daybreak", 0, 0, false, true};
const AllDetail kSky{"SynthPop", "Skyline", 1, 0, false, false};
const Song kDaySong{"Piano", "Daybreak"}, kSkySong{"SynthPop", "Skyline"};

// Takes the record by value, so the shared constants stay as they are.
AllDetail with(AllDetail d, std::int32_t score, bool perfect, bool unlock) {
    d.Score = score;
    d.Perfect = perfect;
    d.UnLock = unlock;
    return d;
}

struct RecordCase {
    const char* what;
    std::vector<Song> songs;
    bool custom, perfect, search;
    // Daybreak (unlocked) and Skyline (locked) after a 400-point game.
    AllDetail daybreak, skyline;
};

// Adding WithParamInterface to the existing fixture gives the parameterised tests its helpers and
// SetUp.
struct OverRecordTest : OverMenuTest, ::testing::WithParamInterface<RecordCase> {};

TEST_P(OverRecordTest, SongRecordsFollowHowTheGameWasStarted) {
    const RecordCase& c = GetParam();
    openOver(token(std::vector<std::int32_t>(4, 3), c.songs, c.custom, c.perfect, c.search));
    finishTally();
    DetailScriptable record = standardRecord();
    EXPECT_EQ(song(record, "Daybreak"), c.daybreak);
    EXPECT_EQ(song(record, "Skyline"), c.skyline);
    // The best total belongs to the mode, not to a song: it is written even when no song matches,
    // and left out for an imported one.
    EXPECT_EQ(SettingsKeys::ReadBestTotal(t.store, GameType::Standard), c.search ? 400 : 0);
    // In these cases a record is stored exactly when one of the two songs is expected to change.
    // The wrong category finds no song and stores nothing, though its 400 points still become the
    // best total.
    EXPECT_EQ(t.store.HasKey(SettingsKeys::RecordKey("Standard")),
              c.daybreak != kDay || c.skyline != kSky);
}

// Test names are made from each case's text, and gtest needs them unique, so two cases must not
// share a description.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverRecordTest,
    ::testing::Values(
        RecordCase{"mode game unlocks, scores nothing",
                   {kDaySong, kSkySong},
                   false,
                   true,
                   true,
                   with(kDay, 0, false, true),
                   with(kSky, 0, false, true)},
        RecordCase{"chosen unlocked song, perfect",
                   {kDaySong},
                   true,
                   true,
                   true,
                   with(kDay, 400, true, true),
                   kSky},
        RecordCase{"chosen song, not perfect",
                   {kDaySong},
                   true,
                   false,
                   true,
                   with(kDay, 400, false, true),
                   kSky},
        RecordCase{"locked song chosen is only unlocked",
                   {kSkySong},
                   true,
                   true,
                   true,
                   kDay,
                   with(kSky, 0, false, true)},
        RecordCase{
            "imported song writes nothing", {kDaySong, kSkySong}, true, true, false, kDay, kSky},
        RecordCase{
            "category must match too", {{"Rock", "Daybreak"}}, true, true, true, kDay, kSky}),
    [](const ::testing::TestParamInfo<RecordCase>& c) { return testing::CaseName(c.param.what); });

// The records go to the song list of the game's mode, whichever list comes first.
TEST_F(OverMenuTest, RecordsGoToTheListOfTheGamesMode) {
    for (GameType mode : {GameType::GodMode, GameType::Infini}) {
        SCOPED_TRACE(GameTypeName(mode));
        // Emptied for each mode, so the stored list and the missing Standard key below speak for
        // this pass alone.
        t.store = {};
        auto tok = token({3}, {}, false);
        tok->playToke->ThisMode = mode;
        const std::string category = mode == GameType::GodMode ? "SynthPop" : "Endless";
        const std::string name = mode == GameType::GodMode ? "Afterglow" : "Circuit";
        tok->playToke->CategorieName = {category};
        tok->playToke->MusicName = {name};
        openOver(tok);
        finishTally();
        Manager::UI()->CloseMenu(MenuType::Over);
        const std::string key = SettingsKeys::RecordKey(GameTypeName(mode));
        auto stored = DetailFromText(t.store.GetString(key, SettingsKeys::NoRecord));
        ASSERT_TRUE(stored.has_value()) << key;
        const auto it = std::find_if(stored->AllDetail.begin(), stored->AllDetail.end(),
                                     [&](const AllDetail& d) { return d.AudioName == name; });
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(it, stored->AllDetail.end());
        EXPECT_TRUE(it->UnLock);
        EXPECT_FALSE(t.store.HasKey(SettingsKeys::RecordKey("Standard")));
    }
}

TEST_F(OverMenuTest, RecordsNeverFallAndKeepEarlierGames) {
    openOver(token({3, 3, 3}, {{"Piano", "Daybreak"}}, true, true));
    finishTally();
    Manager::UI()->CloseMenu(MenuType::Over);
    // The second game makes 25 points and is not perfect, so Daybreak must keep its 300 and its
    // star. Gravel is chosen while still locked, so it is unlocked without taking the score.
    openOver(token({0}, {{"Piano", "Daybreak"}, {"Rock", "Gravel"}}, true, false));
    finishTally();
    DetailScriptable record = standardRecord();
    EXPECT_EQ(song(record, "Daybreak").Score, 300);
    EXPECT_TRUE(song(record, "Daybreak").Perfect);
    EXPECT_TRUE(song(record, "Gravel").UnLock);
    EXPECT_EQ(song(record, "Gravel").Score, 0) << "was locked when the game started";
}

TEST_F(OverMenuTest, PerfectMarkerOnlyForAChosenSong) {
    // Looks the sprite up on each call, so it shows the state after the latest opening.
    const auto sprite = [this] {
        return over().Perfect->GetComponentInChildren<platform::Image>(true)->sprite;
    };
    Manager::UI()->DisplayMenu(MenuType::Over, token({3, 3}, {}, true, true));
    EXPECT_TRUE(over().Perfect->activeSelf());
    EXPECT_EQ(sprite(), over().PerfectImg);
    Manager::UI()->CloseMenu(MenuType::Over);
    Manager::UI()->DisplayMenu(MenuType::Over, token({3, 3}, {}, true, false));
    EXPECT_EQ(sprite(), over().NotPerfectImg);
    Manager::UI()->CloseMenu(MenuType::Over);
    Manager::UI()->DisplayMenu(MenuType::Over, token({3, 3}, {}, false, true));
    EXPECT_FALSE(over().Perfect->activeSelf());
}

// A lost game is no perfect run, however its hits went: no star on screen, none in the record.
TEST_F(OverMenuTest, ALostGameShowsNoPerfectStar) {
    for (GameEnd end : {GameEnd::MissedBeat, GameEnd::StrayPress, GameEnd::Quit}) {
        for (bool imported : {true, false}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(end) << " imported " << imported);
            t.store = {};
            // Flagged perfect with three hits of grade 3, so the way the game ended is what has to
            // take the star away.
            auto tok = token({3, 3, 3}, {kDaySong}, true, true, !imported);
            tok->End = end;
            tok->playToke->CustomPath = imported;
            openOver(tok);
            EXPECT_FALSE(over().Perfect->activeSelf());
            finishTally();
            EXPECT_FALSE(over().checkPerfect);
            // An imported song writes no record, so there is none to check.
            if (!imported) {
                EXPECT_FALSE(song(standardRecord(), "Daybreak").Perfect);
            }
            Manager::UI()->CloseMenu(MenuType::Over);
        }
    }
}

// Lost on its first obstacle: no hit is no perfect run, on screen or in the record.
TEST_F(OverMenuTest, AGameWithoutAHitIsNotPerfect) {
    // The token keeps its default end, SongCleared, so here the lack of hits alone decides,
    // despite the perfect flag. Unlike after a lost game, the marker's sprite is what tells.
    openOver(token({}, {kDaySong}, true, true));
    EXPECT_EQ(over().Perfect->GetComponentInChildren<platform::Image>(true)->sprite,
              over().NotPerfectImg);
    finishTally();
    EXPECT_FALSE(song(standardRecord(), "Daybreak").Perfect);
    EXPECT_FALSE(over().checkPerfect);
}

TEST_F(OverMenuTest, ButtonsWaitForTheFlyIn) {
    Manager::UI()->DisplayMenu(MenuType::Over, token({1}));
    EXPECT_FALSE(over().IsActive);
    // Called directly, not through a press, so the menu's own methods must refuse while it is not
    // active.
    over().Replay();
    over().BackHome();
    // Long past a transition's end (about 14 frames), so one that had started would show.
    t.Frames(60);
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Over});
}

TEST_F(OverMenuTest, ReplayDuringTheCountUpReopensTheGameAndStillRecords) {
    auto tok = token(std::vector<std::int32_t>(10, 2), {{"Piano", "Daybreak"}});
    openOver(tok);
    press(kReplay);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(open().empty());
    EXPECT_EQ(open().back(), MenuType::Play);
    EXPECT_FALSE(over().IsActive);
    // The menu has been left but its tally goes on: ten hits of grade 2 still reach 750 and are
    // stored.
    finishTally();
    EXPECT_EQ(over().TotalScore->text, "750");
    EXPECT_EQ(SettingsKeys::ReadBestTotal(t.store, GameType::Standard), 750);
    // Daybreak was already unlocked and a mode game adds no score, yet the key must exist: the
    // list is stored even when none of its values change.
    EXPECT_TRUE(t.store.HasKey(SettingsKeys::RecordKey("Standard")));
}

TEST_F(OverMenuTest, HomeButtonGoesHomeAndClosesTheMenu) {
    openOver(token({1, 1}));
    press(kHome);
    press(kHome);  // a second press acts no more
    // Going home takes a number of frames; the cap of 200 ends the wait if it does not happen, and
    // the next check then fails.
    for (int i = 0; i < 200 && open().back() != MenuType::Home; ++i) t.Frames(1);
    EXPECT_EQ(open().back(), MenuType::Home);
    EXPECT_FALSE(over().gameObject().activeSelf());
    EXPECT_FALSE(over().IsActive);
    EXPECT_TRUE(t.log->Errors().empty());
}

}  // namespace
}  // namespace lanefall
