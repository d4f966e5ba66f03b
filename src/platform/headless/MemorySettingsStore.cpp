/*
 * Keeps settings as typed values in a map in memory. A getter looks for its own type first; the
 * two numeric ones also read the other number type where it fits, and any other mismatch returns
 * the caller's fallback. The setters share set(), which replaces value and type together.
 */
#include "platform/headless/MemorySettingsStore.hpp"

#include <cmath>
#include <utility>

namespace lanefall::platform {

std::int32_t MemorySettingsStore::GetInt(std::string_view key, std::int32_t fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
    // 3.0 reads as 3, while 2.5 gives the fallback. The upper bound is strict because 2147483648
    // is one past the largest integer.
    if (const auto* f = std::get_if<float>(&it->second)) {
        // Whole floats inside the integer range read as integers, as the file store reads them.
        if (*f == std::trunc(*f) && *f >= -2147483648.0f && *f < 2147483648.0f)
            return static_cast<std::int32_t>(*f);
    }
    return fallback;
}

float MemorySettingsStore::GetFloat(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const auto* v = std::get_if<float>(&it->second)) return *v;
    // Large integers may be rounded: 16777217 comes back as 16777216.
    if (const auto* v = std::get_if<std::int32_t>(&it->second)) return static_cast<float>(*v);
    return fallback;
}

std::string MemorySettingsStore::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
    return std::string(fallback);
}

bool MemorySettingsStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void MemorySettingsStore::SetInt(std::string_view key, std::int32_t value) {
    set(key, value);
}
void MemorySettingsStore::SetFloat(std::string_view key, float value) {
    set(key, value);
}
void MemorySettingsStore::SetString(std::string_view key, std::string_view value) {
    set(key, std::string(value));
}

std::string MemorySettingsStore::KeepAside(std::string_view key) {
    // Only the key is noted; the stored value stays where it is.
    keptAside.emplace_back(key);
    return "kept in memory";
}

void MemorySettingsStore::set(std::string_view key, Value value) {
    // The map's transparent comparison finds a string_view directly, so a key string is built only
    // for a new entry.
    auto it = values_.find(key);
    if (it == values_.end())
        values_.emplace(std::string(key), std::move(value));
    else
        it->second = std::move(value);
}

}  // namespace lanefall::platform
