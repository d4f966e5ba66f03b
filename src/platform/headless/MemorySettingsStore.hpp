#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/store/SettingsStore.hpp"

namespace lanefall::platform {

// Settings that live only as long as the object: tests and the headless game.
class MemorySettingsStore : public SettingsStore {
  public:
    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
    float GetFloat(std::string_view key, float fallback = 0.0f) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    bool HasKey(std::string_view key) const override;

    void SetInt(std::string_view key, std::int32_t value) override;
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;

    std::string SaveProblem() const override { return saveProblem; }
    std::string KeepAside(std::string_view key) override;

    // Tests set a problem to see what the game shows, and read back what was kept aside.
    std::string saveProblem;
    std::vector<std::string> keptAside;

  private:
    using Value = std::variant<std::int32_t, float, std::string>;
    void set(std::string_view key, Value value);

    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace lanefall::platform
