#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/input/Input.hpp"
#include "platform/store/FileIo.hpp"

namespace lanefall {

// Writes a recording in the form InputScript reads: beside its target while the run goes on,
// put in its place when the run ends, like the game's other outputs.
class InputRecorder {
  public:
    InputRecorder() = default;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;
    ~InputRecorder();

    // Creates the file; false with the reason in `why` when it cannot.
    bool Open(const std::filesystem::path& path, std::string& why);
    void Write(std::uint64_t frame, const platform::InputEvent& event);
    // Puts the recording in place; empty, or what went wrong since Open.
    std::string Finish();

  private:
    platform::ReplacingFile file_;
};

}  // namespace lanefall
