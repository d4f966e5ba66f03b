/*
 * Checks how scene objects live and die, how they are built from JSON, what survives a scene load,
 * and the random numbers and asset files beside them. Lifecycle order is observed through a
 * component that writes each hook call into a trace owned by the test, which is then compared
 * whole, so an extra call fails as surely as a missing one. Template tests share a fixture that
 * registers two component types by name, builds from JSON text and turns a loader error into a
 * string. Destruction has two stages: hooks run and the object leaves the scene at once, while its
 * memory stays until the frame ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Engine.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

using Trace = std::vector<std::string>;

// Writes its tag and the hook's name into a trace on each lifecycle call. Without a trace it stays
// silent, as it must when the template loader creates it, since nothing sets the pointer there.
struct Hooks : Component {
    Trace* trace = nullptr;
    std::string tag;
    void note(const char* what) {
        if (trace != nullptr) trace->push_back(tag + ":" + what);
    }
    void OnCreate() override { note("create"); }
    void OnStart() override { note("start"); }
    void OnUpdate() override { note("update"); }
    void OnEnable() override { note("enable"); }
    void OnDisable() override { note("disable"); }
    void OnDestroy() override { note("destroy"); }
};

Hooks& addHooks(GameObject& o, Trace& trace, std::string tag) {
    // The creation hook runs inside this call, before the trace is set below, which is why no
    // expected trace holds a "create".
    auto& h = o.AddComponent<Hooks>();
    h.trace = &trace;
    h.tag = std::move(tag);
    return h;
}

TEST(Scene, ComponentLifecycleFollowsActivationAndCreationOrder) {
    Trace trace;  // outlives the engine, whose teardown still calls hooks
    testing::TestEngine t;
    auto& a = t.engine.scene().CreateObject("A");
    auto& b = t.engine.scene().CreateObject("B");
    addHooks(b, trace, "b");  // b was created first, so it updates first
    addHooks(a, trace, "a");
    b.SetActive(false);
    EXPECT_EQ(trace, (Trace{"b:disable"}));
    trace.clear();

    t.Frames(1);
    // b was switched off before its first frame, so it gets neither start nor update. Start waits
    // for the first frame in which the component is active.
    EXPECT_EQ(trace, (Trace{"a:start", "a:update"}));
    trace.clear();
    b.SetActive(true);
    t.Frames(1);
    // b still updates ahead of a: its place comes from when the component was added, not from when
    // the object was made or switched back on. Start follows enable here because b had never
    // started.
    EXPECT_EQ(trace, (Trace{"b:enable", "b:start", "b:update", "a:update"}));
    trace.clear();
    t.engine.scene().Destroy(b);
    // Both hooks have run by the time Destroy returns, disable before destroy, and Find no longer
    // sees the object. The frame run afterwards adds nothing more for b.
    EXPECT_EQ(trace, (Trace{"b:disable", "b:destroy"}));
    EXPECT_EQ(t.engine.scene().Find("B"), nullptr);
    t.Frames(1);
    EXPECT_EQ(trace, (Trace{"b:disable", "b:destroy", "a:update"}));
}

TEST(Scene, ActiveInHierarchyFollowsParentsAndReparenting) {
    testing::TestEngine t;
    Scene& s = t.engine.scene();
    auto& root = s.CreateObject("Root");
    auto& mid = s.CreateObject("Mid", &root.transform());
    auto& leaf = s.CreateObject("Leaf", &mid.transform());
    auto& other = s.CreateObject("Other");
    root.SetActive(false);
    EXPECT_FALSE(leaf.activeInHierarchy());
    EXPECT_TRUE(leaf.activeSelf());
    // leaf's own flag was true throughout and only the inactive root held it down, so moving it
    // under an active parent is enough to make it active again.
    leaf.transform().SetParent(&other.transform());
    EXPECT_TRUE(leaf.activeInHierarchy());
    EXPECT_EQ(s.Find("Other/Leaf"), &leaf);
    EXPECT_EQ(mid.transform().childCount(), 0u);

    // Sibling order and positions relative to the parent, scaled by it.
    auto& second = s.CreateObject("Second", &other.transform());
    second.transform().SetAsFirstSibling();
    EXPECT_EQ(other.transform().GetChild(0), &second.transform());
    other.transform().localPosition = {10, 20, 0};
    other.transform().localScale = {2, 2, 1};
    leaf.transform().localPosition = {1, -1, 0};
    // The parent's scale applies to the local offset before its position is added: 10 + 2 * 1 = 12
    // and 20 + 2 * -1 = 18.
    EXPECT_EQ(leaf.transform().position(), (Vector3{12, 18, 0}));
}

TEST(Scene, DestroyingAnObjectTakesItsSubtreeAndFreesItAtTheEndOfTheFrame) {
    Trace trace;
    testing::TestEngine t;
    Scene& s = t.engine.scene();
    auto& root = s.CreateObject("Root");
    auto& child = s.CreateObject("Child", &root.transform());
    addHooks(child, trace, "child");
    std::size_t before = s.ObjectCount();
    s.Destroy(root);
    EXPECT_TRUE(child.IsDestroyed());  // still readable until the frame ends
    EXPECT_EQ(trace, (Trace{"child:disable", "child:destroy"}));
    // Root and child leave the count at once, although their memory stays readable until the frame
    // ends.
    EXPECT_EQ(s.ObjectCount(), before - 2);
    EXPECT_TRUE(s.Roots().empty());
    s.Destroy(root);  // twice: nothing more happens
    t.Frames(1);
    // Still the two entries from the first Destroy: neither the repeated call nor freeing the
    // objects runs a hook again.
    EXPECT_EQ(trace.size(), 2u);
}

// Takes one plain field and two kinds of node reference from its authored JSON, so that a test can
// see what the loader resolved. Paths are relative to the node that carries the component.
struct Linked : Component {
    std::vector<GameObject*> targets;
    Hooks* hooks = nullptr;
    int speed = 0;
    void Configure(const ComponentConfig& config) override {
        config.Read("speed", speed);
        targets = config.Nodes("targets");
        // The reference is optional: without this check a config that leaves it out would go on to
        // look up an empty path.
        if (config.Has("hooks")) {
            std::string path;
            config.Read("hooks", path);
            // This needs the Hooks on the named node to exist already. In the build test that node
            // lies below the one being configured, so the loader must have added components to the
            // whole tree before it configures any.
            hooks = config.Node(path).GetComponent<Hooks>();
        }
    }
};

struct TemplateTest : ::testing::Test {
    TemplateTest() {
        t.engine.templates().Components().Register<Linked>("Linked");
        t.engine.templates().Components().Register<Hooks>("Hooks");
    }
    GameObject& build(const char* text) {
        return t.engine.templates().Instantiate(Json::parse(text), nullptr, "fixture.json");
    }
    // Gives the loader's message, or "no error" when the build succeeds. Only TemplateError is
    // caught, so an exception of another type escapes and fails the test.
    std::string failure(const char* text) {
        try {
            build(text);
        } catch (const TemplateError& e) {
            return e.what();
        }
        return "no error";
    }
    testing::TestEngine t;
};

TEST_F(TemplateTest, BuildsTheTreeAndResolvesReferencesBeforeCreation) {
    GameObject& root = build(R"({
        "name": "Menu", "rect": {"pos": [0, 200], "size": [600, 160]}, "scale": [2, 2, 1],
        "components": {"Linked": {"speed": 3, "targets": ["Buttons/Play", "Buttons/Help"],
                                  "hooks": "Buttons/Help"}},
        "children": [
          {"name": "Buttons", "children": [
            {"name": "Play", "active": false},
            {"name": "Help", "components": {"Hooks": {}}}]}]})");
    EXPECT_EQ(root.Name(), "Menu");
    EXPECT_EQ(root.transform().localPosition, (Vector3{0, 200, 0}));
    EXPECT_EQ(root.transform().sizeDelta, (Vector2{600, 160}));
    EXPECT_EQ(root.transform().localScale, (Vector3{2, 2, 1}));
    auto* linked = root.GetComponent<Linked>();
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->speed, 3);
    ASSERT_EQ(linked->targets.size(), 2u);
    EXPECT_EQ(linked->targets[0]->Name(), "Play");
    EXPECT_FALSE(linked->targets[0]->activeSelf());
    // Compares pointers, so the reference must be the very component on Help and not another of
    // its kind.
    EXPECT_EQ(linked->hooks,
              root.transform().Find("Buttons/Help")->gameObject().GetComponent<Hooks>());
    // Inactive subtrees are skipped unless asked for.
    EXPECT_EQ(root.GetComponentsInChildren<Hooks>().size(), 1u);
}

TEST_F(TemplateTest, ErrorsNameTheFileAndTheNameAndLeaveNothingBehind) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"name": "M", "components": {"Nope": {}}})",
         "fixture.json: node 'M': unknown component 'Nope'"},
        {R"({"name": "M", "components": {"Linked": {"targets": ["Buttons/Gone"]}}})",
         "fixture.json: component Linked on 'M': unknown node 'Buttons/Gone'"},
        {R"({"name": "M", "children": [{"name": "C", "colour": [1, 0, 0]}]})",
         "fixture.json: node 'M/C': unknown member 'colour'"},
        {R"({"name": "M", "components": {"Linked": {"speed": "fast"}}})",
         "fixture.json: component Linked on 'M': field 'speed'"},
        {R"({"name": "M", "components": {"Hooks": {"extra": 1}}})",
         "fixture.json: component Hooks on 'M': takes no authored fields"},
        {R"({"name": "M", "rect": {"pos": [1]}})", "fixture.json: node 'M': member 'pos'"},
    };
    for (const Case& c : cases) {
        std::string message = failure(c.text);
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" check: the file, node and fault must lead the message, and what follows is left
        // open.
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        // A refused build must take back whatever it had made, without waiting for a frame. It
        // also means that each case begins with an empty scene.
        EXPECT_EQ(t.engine.scene().ObjectCount(), 0u) << c.text;
    }
    // Nodes nested as deep as the loader allows build; one level more is refused by name, not
    // left to overflow the stack.
    const auto nested = [](int levels) {
        std::string text;
        // Opens all levels but the innermost, which is added whole below, and then closes as many:
        // nested(3) holds three nodes, one inside the other.
        for (int i = 0; i < levels - 1; ++i) text += R"({"name": "N", "children": [)";
        text += R"({"name": "N"})";
        for (int i = 0; i < levels - 1; ++i) text += "]}";
        return text;
    };
    const int deepest = TemplateLoader::kMaxNodeDepth;
    EXPECT_EQ(failure(nested(deepest).c_str()), "no error");
    // The chain that did build has to go, or the count of zero at the end could not hold.
    // Destroying its root takes every level below with it.
    t.engine.scene().Destroy(t.engine.scene().Roots().front()->gameObject());
    t.Frames(1);
    const std::string message = failure(nested(deepest + 1).c_str());
    EXPECT_EQ(message.rfind("fixture.json: node under 'N/N/", 0), 0u) << message;
    EXPECT_NE(message.find("nested deeper than 64 levels"), std::string::npos) << message;
    EXPECT_EQ(t.engine.scene().ObjectCount(), 0u);
}

TEST(Engine, LoadingASceneKeepsOnlyTheRootsMarkedToSurvive) {
    testing::TestEngine t;
    Scene& s = t.engine.scene();
    auto& kept = s.CreateObject("Kept");
    s.CreateObject("Child", &kept.transform());
    // The mark is put on the child, yet it is the root above it that survives, with the child
    // still at the same path.
    s.DontDestroyOnLoad(*s.Find("Kept/Child"));
    s.CreateObject("Dropped");
    t.engine.LoadScene(Json::parse(R"({"name": "Fresh"})"), "fixture");
    EXPECT_NE(s.Find("Kept/Child"), nullptr);
    EXPECT_EQ(s.Find("Dropped"), nullptr);
    EXPECT_NE(s.Find("Fresh"), nullptr);
}

TEST(Random, RangesStayInsideTheirBoundsAndRepeatPerSeed) {
    Random a(7), b(7);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int v = a.Range(-2, 3);
        EXPECT_GE(v, -2);
        EXPECT_LT(v, 3);
        sawLow |= v == -2;
        sawHigh |= v == 2;
        // b draws once for each draw of a and in the same order, int and then float. A draw made
        // on one side only would put the two sequences out of step for the rest of the loop.
        EXPECT_EQ(v, b.Range(-2, 3));
        float f = a.Range(0.5f, 1.5f);
        EXPECT_GE(f, 0.5f);
        EXPECT_LE(f, 1.5f);
        EXPECT_EQ(f, b.Range(0.5f, 1.5f));
    }
    // The int range leaves out its upper bound, so -2 to 2 are the possible values. With five of
    // them and 2000 draws, missing either end by chance is practically impossible.
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(a.Range(4, 4), 4);
    // A range with no room in it, empty or reversed, gives back its first argument.
    EXPECT_EQ(a.Range(5, 1), 5);
    EXPECT_EQ(a.Range(2.0f, 2.0f), 2.0f);
}

TEST(Assets, LoadsEveryDataAssetUnderAFolderInPathOrder) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("lanefall-assets-" + std::to_string(::getpid()));
    fs::create_directories(root / "data/b");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before Assets reads them. z is written before b/a so that writing order cannot pass
    // for path order.
    std::ofstream(root / "data/z.json") << R"({"v": 1})";
    std::ofstream(root / "data/b/a.json") << R"({"v": 2})";
    std::ofstream(root / "data/notes.txt") << "ignored";
    std::ofstream(root / "broken.json") << "{";
    // 1e400 is valid JSON but beyond a double, whose largest value is about 1.8e308.
    std::ofstream(root / "huge.json") << R"({"v": 1e400})";
    std::ofstream(root / "deep.json") << std::string(100000, '[') << std::string(100000, ']');
    // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
    // does here, so a loader that just opened it would hang the test.
    ASSERT_EQ(::mkfifo((root / "fifo.json").c_str(), 0644), 0);
    Assets assets(root);
    // The malformed files lie outside "data", so this call does not meet them, and the text file
    // in the folder is passed over.
    auto all = assets.LoadAll("data");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].ref, "data/b/a");
    EXPECT_EQ(all[0].name, "a");
    EXPECT_EQ((*all[1].json)["v"], 1);
    EXPECT_TRUE(assets.LoadAll("missing").empty());
    // Each an error naming its file: not an abort, a stack overflow or a start that hangs.
    for (const char* bad : {"broken", "huge", "deep", "fifo", "missing"}) {
        try {
            assets.Load(bad);
            ADD_FAILURE() << bad << " loaded";
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(bad) + ".json"), std::string::npos)
                << e.what();
        }
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace lanefall::platform
