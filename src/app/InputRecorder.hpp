#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Input.hpp"

namespace lanefall {

// Writes a recording in the form InputScript reads.
class InputRecorder {
  public:
    // Creates the file; false with the reason in `why` when it cannot.
    bool Open(const std::filesystem::path& path, std::string& why);
    void Write(std::uint64_t frame, const platform::InputEvent& event);
    // Writes what is still buffered; false when any write since Open failed.
    bool Finish();

  private:
    std::ofstream out_;
};

}  // namespace lanefall
