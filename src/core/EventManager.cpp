/*
 * Routes a raised event to the handlers subscribed for its runtime class. The map holds one
 * ordered handler list per class; add and remove edit that list, and Raise works through a copy of
 * it. GameEvent::Raise reaches the bus through Manager's static slot, so an event raised while
 * that slot is empty goes nowhere. A handler that refuses the event or throws costs one log line,
 * and delivery moves on to the next.
 */
#include "core/EventManager.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/base/TypeName.hpp"

namespace lanefall {

void GameEvent::Raise() {
    if (EventManager* bus = Manager::Event()) bus->Raise(*this);
}

std::string EventCallback::nameOf(const std::type_info& type) {
    return platform::TypeName(type);
}

void EventManager::InitializeManager() {
    eventCallbacks.clear();
}

bool EventManager::HasEntry(std::type_index eventClass) const {
    return eventCallbacks.contains(eventClass);
}

namespace {

// A handler that takes some other class of event.
std::string deliveryLine(const std::string& eventName, const EventCallback& handler) {
    std::string line = "Event with type: " + eventName;
    line += " raised with invalid argument. Message: Object of type '";
    line += eventName;
    line += "' cannot be converted to type '";
    line += handler.ArgumentName();
    line += "'.";
    return line;
}

// Searches from the back and removes at most one match; no match leaves the list alone. A reverse
// iterator's base() is one past its element, hence the extra step: for a match at index 1,
// found.base() is index 2 and std::next(found).base() is index 1.
void removeLast(std::vector<EventCallback>& handlers, const EventCallback& callback) {
    auto found = std::find(handlers.rbegin(), handlers.rend(), callback);
    if (found != handlers.rend()) handlers.erase(std::next(found).base());
}

}  // namespace

void EventManager::add(std::type_index eventClass, EventCallback callback) {
    std::vector<EventCallback>& handlers = eventCallbacks[eventClass];
    removeLast(handlers, callback);
    handlers.push_back(std::move(callback));
}

void EventManager::remove(std::type_index eventClass, const EventCallback& callback) {
    auto entry = eventCallbacks.find(eventClass);
    if (entry == eventCallbacks.end()) return;
    removeLast(entry->second, callback);
    // The key goes with its last handler, because HasEntry tests only for the key.
    if (entry->second.empty()) eventCallbacks.erase(entry);
}

void EventManager::Raise(GameEvent& evnt) {
    // GameEvent is polymorphic, so typeid on the reference yields the derived class, matching the
    // typeid(T) key used by Register.
    auto entry = eventCallbacks.find(typeid(evnt));
    if (entry == eventCallbacks.end()) return;
    // Handlers may subscribe or unsubscribe while we deliver; this raise keeps the list it
    // started with.
    const std::vector<EventCallback> handlers = entry->second;
    const std::string name = platform::TypeName(typeid(evnt));
    platform::Log& log = engine().log();
    for (const EventCallback& handler : handlers) {
        try {
            if (!handler.Deliver(evnt)) log.Error(deliveryLine(name, handler));
        } catch (const std::exception& e) {
            log.Error(name + " Exception: " + e.what(), handler.Where());
        } catch (...) {
            log.Error(name + " Exception: unknown exception", handler.Where());
        }
    }
}

}  // namespace lanefall
