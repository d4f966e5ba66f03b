#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/GameEvent.hpp"
#include "core/ManagerParent.hpp"

namespace lanefall {

// One subscribed handler: a member function on a target object, or a free function. Two
// handlers are equal when they have the same target and the same function.
class EventCallback {
  public:
    template <typename Owner, std::derived_from<Owner> Target, std::derived_from<GameEvent> Arg>
    EventCallback(Target* target, void (Owner::*fn)(Arg&))
        : callable_(std::make_shared<Member<Owner, Arg>>(target, fn, typeid(*target))) {}

    template <std::derived_from<GameEvent> Arg>
    explicit EventCallback(void (*fn)(Arg&)) : callable_(std::make_shared<Free<Arg>>(fn)) {}

    // Calls the handler; false, without calling it, when the event is not of a class the
    // handler takes. Whatever the handler throws goes to the caller.
    bool Deliver(GameEvent& evnt) const { return callable_->Deliver(evnt); }
    // The class the handler takes, and where it lives (our stand-in for a stack trace).
    std::string ArgumentName() const { return callable_->ArgumentName(); }
    std::string Where() const { return callable_->Where(); }

    friend bool operator==(const EventCallback& a, const EventCallback& b) {
        return a.callable_->Same(*b.callable_);
    }

  private:
    struct Callable {
        virtual ~Callable() = default;
        virtual bool Deliver(GameEvent& evnt) const = 0;
        virtual std::string ArgumentName() const = 0;
        virtual std::string Where() const = 0;
        virtual bool Same(const Callable& other) const = 0;
    };

    template <typename Arg>
    struct Typed : Callable {
        bool Deliver(GameEvent& evnt) const final {
            Arg* typed = dynamic_cast<Arg*>(&evnt);
            if (typed == nullptr) return false;
            call(*typed);
            return true;
        }
        std::string ArgumentName() const final { return nameOf(typeid(Arg)); }
        virtual void call(Arg& evnt) const = 0;
    };

    template <typename Owner, typename Arg>
    struct Member final : Typed<Arg> {
        Member(Owner* t, void (Owner::*f)(Arg&), const std::type_info& type)
            : target(t), fn(f), targetType(&type) {}
        void call(Arg& evnt) const override { (target->*fn)(evnt); }
        std::string Where() const override { return "   at a handler of " + nameOf(*targetType); }
        bool Same(const Callable& other) const override {
            auto* o = dynamic_cast<const Member*>(&other);
            return o != nullptr && o->target == target && o->fn == fn;
        }
        Owner* target;
        void (Owner::*fn)(Arg&);
        const std::type_info* targetType;  // read while the target is known to be alive
    };

    template <typename Arg>
    struct Free final : Typed<Arg> {
        explicit Free(void (*f)(Arg&)) : fn(f) {}
        void call(Arg& evnt) const override { fn(evnt); }
        std::string Where() const override { return "   at a free handler"; }
        bool Same(const Callable& other) const override {
            auto* o = dynamic_cast<const Free*>(&other);
            return o != nullptr && o->fn == fn;
        }
        void (*fn)(Arg&);
    };

    static std::string nameOf(const std::type_info& type);

    std::shared_ptr<const Callable> callable_;  // shared: a raise copies the handler list
};

// Typed publish-subscribe bus. Raising an event calls, in order, every handler subscribed for
// exactly its runtime class (not for a base of it). A failing handler is logged and the others
// still run. The bus keeps raw target pointers: unsubscribe before a target goes away.
class EventManager : public ManagerParent {
  public:
    // Subscribes for class T; a handler already there moves to the end. The handler usually
    // takes a T; one taking a base of T works too, anything else is reported at each raise.
    template <std::derived_from<GameEvent> T, typename Target, typename Owner, typename Arg>
    void Register(Target* target, void (Owner::*fn)(Arg&)) {
        add(typeid(T), EventCallback(target, fn));
    }
    template <std::derived_from<GameEvent> T, typename Arg>
    void Register(void (*fn)(Arg&)) {
        add(typeid(T), EventCallback(fn));
    }

    // Unsubscribes from class T; T loses its entry with its last handler.
    template <std::derived_from<GameEvent> T, typename Target, typename Owner, typename Arg>
    void UnRegister(Target* target, void (Owner::*fn)(Arg&)) {
        remove(typeid(T), EventCallback(target, fn));
    }
    template <std::derived_from<GameEvent> T, typename Arg>
    void UnRegister(void (*fn)(Arg&)) {
        remove(typeid(T), EventCallback(fn));
    }

    // Delivers evnt to the handlers of its runtime class; never throws.
    void Raise(GameEvent& evnt);

    bool HasEntry(std::type_index eventClass) const;

  protected:
    void InitializeManager() override;

  private:
    void add(std::type_index eventClass, EventCallback callback);
    void remove(std::type_index eventClass, const EventCallback& callback);

    std::unordered_map<std::type_index, std::vector<EventCallback>> eventCallbacks;
};

}  // namespace lanefall
