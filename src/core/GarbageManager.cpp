/*
 * Clears the pool's table of spare stacks on initialization and reports which type keys it holds.
 */
#include "core/GarbageManager.hpp"

namespace lanefall {

void GarbageManager::InitializeManager() {
    garbageList.clear();
}

bool GarbageManager::HasEntry(std::type_index thisType) const {
    return garbageList.contains(thisType);
}

std::size_t GarbageManager::EntryCount() const {
    return garbageList.size();
}

}  // namespace lanefall
