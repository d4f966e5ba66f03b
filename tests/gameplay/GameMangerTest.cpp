/*
 * Runs the lane, level and obstacle logic against a real engine loaded with fixture data, and
 * checks it through the game object that the scene creates. The fixture loads the scene, then
 * listens for game-over events, so a test can tell a miss by a counter. Obstacles are put on lanes
 * by hand and moved by stepping frames, which makes the frame number the clock of the timing
 * tests. Several checks depend on what earlier calls in the same test found or stocked, so their
 * order matters. The last test builds its own engine because it needs scene loading to throw.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/GameComponents.hpp"
#include "core/EventManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "support/AllocationCounter.hpp"
#include "support/CountingNew.inc"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

using platform::Json;

// Counts every GameTypeEvent without looking at its content, so the totals hold only while nothing
// but a game over raises one.
struct GameOverCounter {
    int count = 0;
    void OnGameOver(GameTypeEvent&) { ++count; }
};

struct GameplayTest : ::testing::Test {
    GameplayTest() {
        RegisterGameComponents(t.engine.templates().Components());
        t.engine.LoadScene(t.engine.assets().Load("scene"), "scene.json");
        game = Manager::Game();
        Manager::Event()->Register<GameTypeEvent>(&overs, &GameOverCounter::OnGameOver);
    }
    // The body runs before the members are destroyed, so the engine is still there to unregister
    // from. The same object and method as in the constructor must be given.
    ~GameplayTest() override {
        Manager::Event()->UnRegister<GameTypeEvent>(&overs, &GameOverCounter::OnGameOver);
    }

    // An obstacle on a fresh lane made from a template of the fixtures.
    ObsData& obstacleOn(const char* laneTemplate, float timeDest, float sizeTarget = 100) {
        platform::GameObject& lane = t.engine.templates().Instantiate(
            t.engine.assets().Load(laneTemplate), nullptr, laneTemplate);
        auto& obs = t.engine.scene().CreateObject("Obstacle").AddComponent<ObsData>();
        obs.SizeTarget = sizeTarget;
        lane.GetComponent<LineController>()->SpawnThisObj(obs, timeDest);
        return obs;
    }

    // Declared before the engine and so destroyed after it: the registered address stays valid for
    // the engine's whole life.
    GameOverCounter overs;
    testing::TestEngine t{LANEFALL_FIXTURES "/gameplay"};
    GameManger* game = nullptr;
};

TEST_F(GameplayTest, LevelTablesKeepTheFirstOfADuplicateAndFallBackToTheLastFound) {
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(t.log->Errors().empty());
    EXPECT_EQ(game->MaxLvl, 10);  // authored above the highest level, 6
    // Must stay ahead of every successful lookup, since a later one would leave a level to fall
    // back to.
    EXPECT_EQ(game->GetLevel(3, GameType::Standard), nullptr);  // nothing found yet

    struct Case {
        int level;
        GameType type;
        const char* expected;
    };
    // The rows depend on their order: a failed lookup gives the level found last, in whatever
    // mode. Infini 1 gives God0 only because the GodMode row before it found that one.
    const Case cases[] = {
        {-1, GameType::Standard, "levels/Tuto"},
        {0, GameType::Standard, "levels/Std0"},  // not its later copy
        {6, GameType::Standard, "levels/Std6"},
        {7, GameType::Standard, "levels/Std6"},  // above the table: the level found last
        {10, GameType::Standard, "levels/Std6"},
        {0, GameType::GodMode, "levels/God0"},
        {1, GameType::Infini, "levels/God0"},  // an empty table falls back too
        {0, GameType::Nothing, "levels/God0"},
    };
    for (const Case& c : cases) {
        const LevelScriptable* level = game->GetLevel(c.level, c.type);
        ASSERT_NE(level, nullptr) << c.level;
        EXPECT_EQ(level->Name, c.expected) << c.level;
    }
    const LevelScriptable* std0 = game->GetLevel(0, GameType::Standard);
    EXPECT_EQ(std0->InfoLevel.NbrSpawner, 3);
    EXPECT_EQ(std0->InfoLevel.PourcDistSameCol, 1.5f);
    EXPECT_EQ(std0->CategorieName, (std::vector<std::string>{"First"}));
}

TEST_F(GameplayTest, LanesComeFromTheFirstTemplateAndAreReused) {
    platform::GameObject* a = game->GetRandomLine();
    platform::GameObject* b = game->GetRandomLine();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    for (auto* lane : {a, b}) EXPECT_EQ(lane->Name(), "Line");  // never the last template
    const void* prefab = a->GetComponent<LineController>()->PrefabObj;
    game->StockLine(a);
    EXPECT_FALSE(a->activeSelf());
    platform::GameObject* again = game->GetRandomLine();
    EXPECT_EQ(again, a);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->GetComponent<LineController>()->PrefabObj, prefab);
    // Taken with both lanes already made. Each round below returns one lane before asking for one,
    // so any growth means that a stocked lane was not reused.
    std::size_t objects = t.engine.scene().ObjectCount();
    for (int i = 0; i < 20; ++i) {
        game->StockLine(again);
        again = game->GetRandomLine();
    }
    EXPECT_EQ(t.engine.scene().ObjectCount(), objects);
}

// Lanes made ahead come after those already stocked, and none is made again for them.
TEST_F(GameplayTest, LanesStockedAheadAreHandedOutWithoutMakingMore) {
    platform::GameObject* a = game->GetRandomLine();
    game->StockLine(a);
    const std::size_t before = t.engine.scene().ObjectCount();
    // The argument is the total wanted in stock, not a number to add: one lane is there already,
    // so two are made, and the same call again makes none.
    game->StockLines(3);
    const std::size_t stocked = t.engine.scene().ObjectCount();
    EXPECT_GT(stocked, before) << "two lanes made";
    game->StockLines(3);
    EXPECT_EQ(t.engine.scene().ObjectCount(), stocked) << "enough made already";
    EXPECT_EQ(game->GetRandomLine(), a);
    platform::GameObject* b = game->GetRandomLine();
    platform::GameObject* c = game->GetRandomLine();
    ASSERT_TRUE(b && c);
    EXPECT_NE(b, c);
    EXPECT_TRUE(b->activeSelf() && c->activeSelf());
    EXPECT_EQ(t.engine.scene().ObjectCount(), stocked);
    // The three stocked lanes are all out by now, so this request has to make one.
    game->GetRandomLine();
    EXPECT_GT(t.engine.scene().ObjectCount(), stocked) << "a fourth is made on demand";
}

TEST_F(GameplayTest, ObstaclesBecomeHittableInTheirZoneAndAMissEndsTheGame) {
    // 1/64 has an exact binary form, so the frame times add up without rounding and the obstacle
    // lands exactly on the borders of its zone. With 1/60 the frame numbers below could shift by
    // one.
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    ObsData& obs = obstacleOn("templates/Line", 2);
    // At 200 units a second and 2 s of travel the obstacle starts 400 from its target. After 96
    // frames, 1.5 s, it has covered 300 and is 100 away.
    EXPECT_EQ(obs.MoveSpeed, 200);
    int hittableFrom = 0, missedAt = 0;
    for (int frame = 1; frame <= 200 && missedAt == 0; ++frame) {
        t.Frames(1);
        if (obs.CheckDetect && hittableFrom == 0) hittableFrom = frame;
        if (overs.count > 0) missedAt = frame;
    }
    // 1.5 s in, exactly 100 from the target: inside; 2.5 s in, exactly 100 past it: still inside.
    EXPECT_EQ(hittableFrom, 96);
    // Frame 160 is 2.5 s, 500 units covered, exactly on the far border, which still counts as
    // inside. The next frame is the first one outside.
    EXPECT_EQ(missedAt, 161);
    // The loop stopped at the first miss with a count of 1; three more frames bring it to 4.
    t.Frames(3);
    EXPECT_EQ(overs.count, 4) << "an obstacle left running ends the game every frame";
}

TEST_F(GameplayTest, ObstaclesTakenAwayOrOffTheirTargetAreNeverMissed) {
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    ObsData& taken = obstacleOn("templates/Line", 2);
    ObsData& skewed = obstacleOn("templates/Skewed", 2);
    // 100 frames are 1.5625 s, or 312.5 of the 400 units at 200 a second: 87.5 short of the
    // target, so inside the zone and not yet missed.
    t.Frames(100);
    ASSERT_TRUE(taken.CheckDetect);
    taken.gameObject().SetActive(false);  // a hit takes it away
    t.Frames(200);
    EXPECT_FALSE(skewed.CheckDetect);  // 150 to the side of the target: never inside
    // Shows that the obstacle really ran past its target, so the count of 0 does not come from one
    // that stood still.
    EXPECT_LT(skewed.transform().localPosition.y, -500);
    EXPECT_EQ(overs.count, 0);
}

TEST_F(GameplayTest, MovingObstaclesAllocatesNothing) {
    // A travel time of 100 s keeps the obstacles far from their targets, so only movement is
    // measured, not hits or misses.
    for (int i = 0; i < 50; ++i) obstacleOn("templates/Line", 100);
    // Whatever is allocated in the first frames after spawning happens here, before the counting
    // scope opens.
    t.Frames(2);
    testing::AllocationScope scope;
    t.Frames(120);
    EXPECT_EQ(scope.Count(), 0u);
}

TEST(GameMangerConfig, ABadLevelStopsStartUpNamingIt) {
    testing::TestEngine t{LANEFALL_FIXTURES "/gameplay"};
    RegisterGameComponents(t.engine.templates().Components());
    Json scene = t.engine.assets().Load("scene");
    struct Case {
        Json levels;
        Json lines;
        const char* expected;
    };
    // The first row names a level that cannot be loaded; the second gives a level file where a
    // lane template is expected. Each message must name the entry at fault.
    const Case cases[] = {
        {Json::array({"levels/Missing"}), Json::array(), "levels/Missing"},
        {Json::array(), Json::array({"levels/Tuto"}), "lane template levels/Tuto needs"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so one row's lists never reach the next.
        Json s = scene;
        for (auto& child : s["children"])
            if (child["name"] == "Game") {
                child["components"]["GameManger"]["AllLevel"] = c.levels;
                child["components"]["GameManger"]["AllLine"] = c.lines;
            }
        try {
            t.engine.LoadScene(s, "scene.json");
            // Reached only when loading did not throw. It records a failure without leaving the
            // test, so the other row still runs.
            ADD_FAILURE() << "loaded";
        } catch (const platform::TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace lanefall
