#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lanefall::platform {

// The persistent key-value store: 32-bit integers, 32-bit floats and text by key.
// A key holds one value of one type; reading it as another type gives the caller's default,
// except that an integer reads as a float and a whole float as an integer (a number is a number).
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    virtual std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const = 0;
    virtual float GetFloat(std::string_view key, float fallback = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view fallback = {}) const = 0;
    virtual bool HasKey(std::string_view key) const = 0;

    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;

    // Why progress cannot be saved this run (another game holds the data folder, the file
    // cannot be read, a save failed); empty while saving works.
    virtual std::string SaveProblem() const { return {}; }
    // The game cannot read the value under `key` and will replace it: the store keeps the old
    // value somewhere first. Returns where, for the caller's error line (empty: nowhere to say).
    virtual std::string KeepAside(std::string_view /*key*/) { return {}; }
};

}  // namespace lanefall::platform
