/*
 * Loads the game's first scene into a test engine and checks how the manager host finds, starts
 * and publishes its managers through the static registry. The fixture reads the scene as JSON
 * without building it, a test edits that JSON to remove, double, reorder or replace managers, and
 * load() then builds it. Results are read from the registry, the captured log and a shared list of
 * started managers. Replacement components must be registered by name before the load, because the
 * scene refers to them by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/AdsManager.hpp"
#include "app/GameComponents.hpp"
#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/EventManager.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "platform/base/TypeName.hpp"
#include "support/TestEngine.hpp"
#include "ui/UiManager.hpp"
#include "visuals/JobsManager.hpp"

namespace lanefall {
namespace {

using platform::Json;

// Reads the registry while it is being built.
struct SelfReadingJobs : JobsManager {
    // Static because the engine creates the component from its name, so the test holds no instance
    // to read the value from.
    static inline JobsManager* seen = nullptr;
    void InitializeManager() override { seen = Manager::Job(); }
};

// Each manager type, noting when it is initialised.
inline std::vector<std::string> initialised;
template <typename Base>
struct Noted : Base {
    // The base's name is noted before its own start-up runs, so the list keeps the order in which
    // starts begin, even if one start-up led to another.
    void InitializeManager() override {
        initialised.push_back(platform::TypeName<Base>());
        Base::InitializeManager();
    }
};

struct ManagerTest : ::testing::Test {
    ManagerTest() {
        // The list is a global shared by the tests in this process, so names from an earlier test
        // must go first.
        initialised.clear();
        RegisterGameComponents(t.engine.templates().Components());
        t.engine.templates().Components().Register<SelfReadingJobs>("SelfReadingJobs");
        auto& components = t.engine.templates().Components();
        // Registered under a separate name, so the plain managers stay in use unless a test
        // renames a component in the scene.
        components.Register<Noted<GarbageManager>>("NotedGarbageManager");
        components.Register<Noted<EventManager>>("NotedEventManager");
        components.Register<Noted<AudioManager>>("NotedAudioManager");
        components.Register<Noted<UiManager>>("NotedUiManager");
        components.Register<Noted<GameManger>>("NotedGameManger");
        components.Register<Noted<JobsManager>>("NotedJobsManager");
        components.Register<Noted<AdsManager>>("NotedAdsManager");
        // Only the JSON is read here; nothing is built until load(), which leaves room for edits.
        scene = t.engine.assets().Load("scene");
    }
    platform::GameObject& load() { return t.engine.LoadScene(scene, "scene.json"); }
    // Returns a reference into the scene, so writing through it changes what load() builds. An
    // unknown name throws, which fails the test instead of editing nothing.
    Json& child(const std::string& name) {
        for (auto& c : scene["children"])
            if (c["name"] == name) return c;
        throw std::runtime_error("no child " + name);
    }
    testing::TestEngine t;
    Json scene;
};

TEST_F(ManagerTest, StartsTheSevenManagersInOrderAndFillsEverySlot) {
    load();
    EXPECT_EQ(t.log->Count("Initializing managers"), 7u);
    EXPECT_TRUE(t.log->Errors().empty());
    EXPECT_EQ(t.engine.TargetFrameRate(), 60);
    EXPECT_NE(Manager::Garbage(), nullptr);
    EXPECT_NE(Manager::Event(), nullptr);
    EXPECT_NE(Manager::UI(), nullptr);
    EXPECT_NE(Manager::Game(), nullptr);
    EXPECT_NE(Manager::Job(), nullptr);
    EXPECT_NE(Manager::ADS(), nullptr);
    ASSERT_NE(Manager::Aud(), nullptr);
    EXPECT_NE(Manager::Aud()->GetMidi, nullptr);
    // The audio manager's channel objects, one per channel, under it.
    const auto& kids = Manager::Aud()->transform().children();
    std::vector<std::string> names;
    for (auto* k : kids) names.push_back(k->gameObject().Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Midi", "MBG", "Menu", "Sound", "FX", "Other"}));
    // The width carries a factor of 1.01: 1080 becomes 1090.8.
    EXPECT_EQ(Manager::UI()->RectScreenSize.x, 1080 * 1.01f);
}

// Audio before UI: the menus the UI opens at start-up ask for the menu music.
TEST_F(ManagerTest, InitialisesTheManagersInTheirOrderWhereverTheSceneListsThem) {
    const std::vector<std::string> order = {"GarbageManager", "EventManager", "AudioManager",
                                            "UiManager",      "GameManger",   "JobsManager",
                                            "AdsManager"};
    // The scene lists them backwards; the order is the manager host's, not the file's.
    Json reversed = Json::array();
    for (auto& c : scene["children"]) {
        for (auto& [type, values] : c["components"].items())
            if (std::find(order.begin(), order.end(), type) != order.end()) {
                // The values are copied under the new name before the components are replaced. The
                // loop must then stop at once, as the assignment destroys the object it is walking
                // over.
                Json renamed = Json::object();
                renamed["Noted" + type] = values;
                c["components"] = renamed;
                break;
            }
        // Inserting at the front turns the order round.
        reversed.insert(reversed.begin(), c);
    }
    scene["children"] = reversed;
    load();
    EXPECT_EQ(initialised, order);
    EXPECT_TRUE(t.log->Errors().empty());
}

TEST_F(ManagerTest, AMissingManagerIsReportedAndTheRestStillStart) {
    // The child object itself stays in the scene, only without its manager.
    child("Jobs")["components"] = Json::object();
    load();
    EXPECT_EQ(t.log->Errors(),
              (std::vector<std::string>{"No manager of type: JobsManager found."}));
    EXPECT_EQ(Manager::Job(), nullptr);
    EXPECT_NE(Manager::ADS(), nullptr);
    // The line is still logged seven times with six managers present, so it counts slots, not
    // managers found.
    EXPECT_EQ(t.log->Count("Initializing managers"), 7u);
}

TEST_F(ManagerTest, ADoubledManagerKeepsTheFirstAndDestroysTheOthersObject) {
    child("UI")["components"]["NotedUiManager"] = child("UI")["components"]["UiManager"];
    // Erased only after its values were copied to the new name; otherwise the object would carry
    // two UI managers itself.
    child("UI")["components"].erase("UiManager");
    // The second object has another component and a child, to show that the whole object goes, not
    // just the extra manager.
    Json second = {
        {"name", "UI2"},
        {"components", {{"NotedUiManager", Json::object()}, {"MIDIPlayer", Json::object()}}},
        {"children", Json::array({Json{{"name", "Below"}}})}};
    scene["children"].push_back(second);
    platform::GameObject& host = load();
    EXPECT_EQ(t.log->Errors(), (std::vector<std::string>{"Found 2 managers of type UiManager"}));
    EXPECT_EQ(Manager::UI(), host.transform().Find("UI")->gameObject().GetComponent<UiManager>());
    EXPECT_EQ(host.transform().Find("UI2"), nullptr);
    EXPECT_EQ(t.engine.scene().Find("Manager/UI2/Below"), nullptr);
    // Worked through, 1090.8 / 1920 is about 0.568, so the surviving manager did run its start-up.
    EXPECT_EQ(Manager::UI()->RatioScreen.x, 1080 * 1.01f / 1920);
    EXPECT_EQ(initialised, std::vector<std::string>{"UiManager"}) << "only the first starts";
}

TEST_F(ManagerTest, AManagerReadingItsOwnSlotWhileStartingFindsItself) {
    // The derived type must be found for the JobsManager slot. Its pointer stays null if the slot
    // is filled only after start-up.
    child("Jobs")["components"] = {{"SelfReadingJobs", Json::object()}};
    load();
    ASSERT_NE(SelfReadingJobs::seen, nullptr);
    EXPECT_EQ(SelfReadingJobs::seen, Manager::Job());
}

TEST_F(ManagerTest, LoadingTheFirstSceneAgainKeepsTheFirstHost) {
    platform::GameObject& first = load();
    UiManager* ui = Manager::UI();
    // Cleared so that the count below covers the second load alone.
    t.log->Clear();
    t.engine.LoadScene(scene, "scene.json");
    EXPECT_FALSE(first.IsDestroyed());
    EXPECT_EQ(Manager::UI(), ui);
    EXPECT_EQ(t.log->Count("Initializing managers"), 0u);
    ASSERT_EQ(t.engine.scene().Roots().size(), 1u);
    EXPECT_EQ(&t.engine.scene().Roots()[0]->gameObject(), &first);
    // A frame must still run with the first host as the only root.
    t.Frames(1);
}

TEST(ManagerTeardown, AnEngineGoingAwayEmptiesTheRegistry) {
    {
        // The inner block destroys the engine before the checks below, which is why this test does
        // not use the fixture, whose engine lives until the test ends.
        testing::TestEngine t;
        RegisterGameComponents(t.engine.templates().Components());
        t.engine.LoadScene(t.engine.assets().Load("scene"), "scene.json");
        ASSERT_NE(Manager::UI(), nullptr);
    }
    EXPECT_EQ(Manager::UI(), nullptr);
    EXPECT_EQ(Manager::Garbage(), nullptr);
}

}  // namespace
}  // namespace lanefall
