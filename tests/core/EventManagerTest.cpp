/*
 * Checks which handlers an EventManager calls, in what order, and what it logs when one goes
 * wrong. Recorder methods append a name to a shared list; Bus wires two recorders and a free
 * function to a manager living in a test engine, and raise() clears the list, raises one
 * GameTypeEvent and returns what was written. The parameterised cases drive subscriptions through
 * short strings, while the other tests register handlers directly. Since handlers are held by
 * pointer to their target, recorders and list have to outlive the raises that reach them.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/EventManager.hpp"
#include "core/GameEvent.hpp"
#include "core/Manager.hpp"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

// A free function has no target to carry the list, so it finds it through this pointer. Bus sets
// it and clears it again; F dereferences it unchecked, so F may only be raised while a Bus is
// alive.
std::vector<std::string>* freeCalls = nullptr;
void F(GameTypeEvent&) {
    freeCalls->push_back("F");
}

// Handlers named by target and function ("xA" is x's A), each writing its name when called.
struct Recorder {
    std::string name;
    std::vector<std::string>* calls;
    // Read only by AddsB and DropsC, which change subscriptions from inside a call. It stays null
    // in recorders made outside Bus, so those two handlers must not be used there.
    EventManager* bus;

    void record(const std::string& fn) { calls->push_back(name + fn); }
    void A(GameTypeEvent&) { record("A"); }
    void B(GameTypeEvent&) { record("B"); }
    void C(GameTypeEvent&) { record("C"); }
    // Takes the base class, so it can be registered under GameEvent as well as under a class
    // derived from it.
    void Any(GameEvent&) { record("Any"); }
    void Spawn(EventTimeSpawn&) { record("Spawn"); }
    void Fail(GameTypeEvent&) {
        record("Fail");
        throw std::runtime_error("boom");
    }
    // Throws an int, which carries no message, so the log can only call it an unknown exception.
    void Odd(GameTypeEvent&) {
        record("Odd");
        throw 42;
    }
    void AddsB(GameTypeEvent&) {
        record("AddsB");
        bus->Register<GameTypeEvent>(this, &Recorder::B);
    }
    void DropsC(GameTypeEvent&) {
        record("DropsC");
        bus->UnRegister<GameTypeEvent>(this, &Recorder::C);
    }
};

// Mixed into both fixtures below, so parameterised and plain tests share one setup. The engine is
// the first member and therefore destroyed last, after the recorders and their list.
struct Bus {
    Bus() : t("/nonexistent") {
        bus = &t.engine.scene().CreateObject("Host").AddComponent<EventManager>();
        bus->Initialize();
        x.bus = bus;
        y.bus = bus;
        freeCalls = &calls;
    }
    ~Bus() { freeCalls = nullptr; }
    // x and y hold the address of this object's call list, and freeCalls does too. A copy's
    // recorders would go on writing into the original's list.
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // "+xA" subscribes x's A to GameTypeEvent, "-xA" unsubscribes it; "F" is the free handler.
    void apply(const std::string& op) {
        using Fn = void (Recorder::*)(GameTypeEvent&);
        // The lookup with at() throws on a letter that is not listed, so a mistyped operation
        // fails its case instead of being ignored.
        static const std::map<char, Fn> fns{
            {'A', &Recorder::A}, {'B', &Recorder::B}, {'C', &Recorder::C}};
        const bool add = op[0] == '+';
        if (op[1] == 'F') {
            if (add)
                bus->Register<GameTypeEvent>(&F);
            else
                bus->UnRegister<GameTypeEvent>(&F);
            return;
        }
        // The string is read by position: "-xB" is remove, target x, function B. A second letter
        // other than F or x means y.
        Recorder* target = op[1] == 'x' ? &x : &y;
        Fn fn = fns.at(op[2]);
        if (add)
            bus->Register<GameTypeEvent>(target, fn);
        else
            bus->UnRegister<GameTypeEvent>(target, fn);
    }

    // Clearing first keeps successive raises apart, and the result is a copy, so a later raise
    // does not change one already returned.
    std::vector<std::string> raise() {
        calls.clear();
        GameTypeEvent evnt;
        bus->Raise(evnt);
        return calls;
    }

    testing::TestEngine t;
    EventManager* bus = nullptr;
    std::vector<std::string> calls;
    Recorder x{"x", &calls, nullptr};
    Recorder y{"y", &calls, nullptr};
};

struct OrderCase {
    const char* name;
    std::vector<std::string> ops;
    std::vector<std::string> called;
};

// Lets googletest print a failing case by its name instead of dumping its bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

struct SubscriptionOrder : ::testing::TestWithParam<OrderCase>, Bus {};

TEST_P(SubscriptionOrder, RaisingCallsTheSubscribedHandlersInOrder) {
    // For "+xA", "+xB", "+xA" the third step takes xA from the front and appends it, so the raise
    // gives xB, xA.
    for (const std::string& op : GetParam().ops) apply(op);
    EXPECT_EQ(raise(), GetParam().called);
    // The class keeps its entry exactly while someone listens.
    EXPECT_EQ(bus->HasEntry(typeid(GameTypeEvent)), !GetParam().called.empty());
    // Removing a handler that was not subscribed, as "-xC" and the lone "-xA" do, is no error and
    // leaves the log empty.
    EXPECT_TRUE(t.log->Errors().empty());
}

// The lambda at the end turns each case's name into the test's name, so names must be unique and
// made of characters googletest accepts.
INSTANTIATE_TEST_SUITE_P(
    EventManager, SubscriptionOrder,
    ::testing::Values(OrderCase{"InRegistrationOrder", {"+xA", "+xB", "+xC"}, {"xA", "xB", "xC"}},
                      OrderCase{"TwiceIsOnce", {"+xA", "+xA"}, {"xA"}},
                      OrderCase{"AgainMovesToTheEnd", {"+xA", "+xB", "+xA"}, {"xB", "xA"}},
                      OrderCase{"FreeHandlerAgainMovesToTheEnd", {"+F", "+xA", "+F"}, {"xA", "F"}},
                      OrderCase{"SameFunctionOtherTarget", {"+xA", "+yA", "+xA"}, {"yA", "xA"}},
                      OrderCase{"MiddleRemoved", {"+xA", "+xB", "+xC", "-xB"}, {"xA", "xC"}},
                      OrderCase{
                          "OtherTargetsHandlerNotRemoved", {"+xA", "+xB", "-yB"}, {"xA", "xB"}},
                      OrderCase{"NotSubscribedLeavesTheList", {"+xA", "+xB", "-xC"}, {"xA", "xB"}},
                      OrderCase{"AllRemoved", {"+xA", "+xB", "+xC", "-xB", "-xA", "-xC"}, {}},
                      OrderCase{"RemovedFromNothing", {"-xA"}, {}}),
    [](const ::testing::TestParamInfo<OrderCase>& c) { return std::string(c.param.name); });

struct EventManagerTest : ::testing::Test, Bus {};

TEST_F(EventManagerTest, AFailingHandlerIsLoggedOnceAndTheOthersStillRun) {
    bus->Register<GameTypeEvent>(&x, &Recorder::A);
    bus->Register<GameTypeEvent>(&x, &Recorder::Fail);
    bus->Register<GameTypeEvent>(&x, &Recorder::C);
    bus->Register<GameTypeEvent>(&x, &Recorder::Odd);
    bus->Register<GameTypeEvent>(&y, &Recorder::A);

    // Fail and Odd write their names before they throw, so the list proves that both were entered
    // and that the handlers after each still ran, in order.
    EXPECT_EQ(raise(), (std::vector<std::string>{"xA", "xFail", "xC", "xOdd", "yA"}));
    EXPECT_EQ(t.log->Errors(), (std::vector<std::string>{
                                   "GameTypeEvent Exception: boom\n   at a handler of Recorder",
                                   "GameTypeEvent Exception: unknown exception\n"
                                   "   at a handler of Recorder"}));
}

TEST_F(EventManagerTest, AHandlerTakingAnotherEventClassIsReportedAndSkipped) {
    bus->Register<GameTypeEvent>(&x, &Recorder::A);
    // This compiles although Spawn takes an EventTimeSpawn; the mismatch only shows when a
    // GameTypeEvent is raised.
    bus->Register<GameTypeEvent>(&x, &Recorder::Spawn);
    bus->Register<GameTypeEvent>(&x, &Recorder::C);

    EXPECT_EQ(raise(), (std::vector<std::string>{"xA", "xC"}));
    EXPECT_EQ(t.log->Errors(),
              (std::vector<std::string>{
                  "Event with type: GameTypeEvent raised with invalid argument. Message: Object of "
                  "type 'GameTypeEvent' cannot be converted to type 'EventTimeSpawn'."}));
}

TEST_F(EventManagerTest, OnlyHandlersOfTheExactRuntimeClassAreCalled) {
    // The key is the base class here, and a raised GameTypeEvent looks only under its own class,
    // so the list stays empty.
    bus->Register<GameEvent>(&x, &Recorder::Any);
    EXPECT_EQ(raise(), (std::vector<std::string>{}));

    // Keyed by the event's own class, a handler may still take it as its base.
    bus->Register<GameTypeEvent>(&y, &Recorder::Any);
    EXPECT_EQ(raise(), (std::vector<std::string>{"yAny"}));

    // Raised through a base reference, the runtime class still picks the handlers.
    EventTimeSpawn spawn;
    GameEvent& asBase = spawn;
    // Raised directly and not through raise(), so the list is not cleared. It still holds the
    // earlier "yAny"; a lookup by GameEvent would have added "xAny".
    bus->Raise(asBase);
    EXPECT_EQ(calls, (std::vector<std::string>{"yAny"}));
    EXPECT_TRUE(t.log->lines.empty());
}

TEST_F(EventManagerTest, ChangesMadeDuringARaiseApplyFromTheNextRaise) {
    bus->Register<GameTypeEvent>(&x, &Recorder::AddsB);
    bus->Register<GameTypeEvent>(&x, &Recorder::DropsC);
    bus->Register<GameTypeEvent>(&x, &Recorder::C);

    // The raise works from the handlers present when it began: B, added by the first handler, is
    // not called yet, and C, dropped by the second, still is.
    EXPECT_EQ(raise(), (std::vector<std::string>{"xAddsB", "xDropsC", "xC"}));
    EXPECT_EQ(raise(), (std::vector<std::string>{"xAddsB", "xDropsC", "xB"}));
}

// A target whose handler is inherited, behind another base so its pointer is adjusted.
struct Other {
    // The virtual destructor and the int give Other a size of its own, so the Recorder part of a
    // Screen starts at another address than the Screen itself.
    virtual ~Other() = default;
    int padding = 0;
};
struct Screen : Other, Recorder {
    explicit Screen(std::vector<std::string>* log) : Recorder{"s", log, nullptr} {}
};

TEST_F(EventManagerTest, AnInheritedHandlerIsTheSameWhicheverPointerNamesItsTarget) {
    Screen screen(&calls);
    bus->Register<GameTypeEvent>(&screen, &Recorder::A);
    // The same handler named through the other pointer. Comparing raw addresses as passed would
    // see two subscriptions and call A twice.
    bus->Register<GameTypeEvent>(static_cast<Recorder*>(&screen), &Recorder::A);
    EXPECT_EQ(raise(), (std::vector<std::string>{"sA"}));
    bus->UnRegister<GameTypeEvent>(static_cast<Recorder*>(&screen), &Recorder::A);
    EXPECT_FALSE(bus->HasEntry(typeid(GameTypeEvent)));
}

TEST(GameEventRaise, GoesToTheRegistrysBusWhenThereIsOne) {
    std::vector<std::string> calls;
    Recorder x{"x", &calls, nullptr};
    GameTypeEvent evnt;
    evnt.Raise();  // no host yet: an empty slot, nothing to do

    testing::TestEngine t("/nonexistent");
    platform::GameObject& host = t.engine.scene().CreateObject("Host");
    // The event manager is on the host before Manager is added, and the registry's slot is filled
    // at once, without a frame being run.
    host.AddComponent<EventManager>();
    host.AddComponent<Manager>();
    ASSERT_NE(Manager::Event(), nullptr);
    Manager::Event()->Register<GameTypeEvent>(&x, &Recorder::A);
    evnt.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"xA"}));
}

}  // namespace
}  // namespace lanefall
