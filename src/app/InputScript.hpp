#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Input.hpp"

namespace lanefall {

// The first line of every recording.
inline constexpr const char* kInputScriptHeader = "lanefall-input 1";
// Far more than hours of play; a bigger file is not a recording.
inline constexpr std::size_t kMaxInputScriptBytes = std::size_t{64} << 20;

// Recorded input: every event with the frame it arrived in. One event per line,
//   <frame> press <key>   <frame> release <key>   <frame> pointer <x> <y>
//   <frame> pointer-down|pointer-up|pointer-move <x> <y>   <frame> pointer-leave
// after a first line "lanefall-input 1"; keys by their binding names, pointer positions in the
// reference layout ("pointer" is a tap: down and up at once). A press may end in
// "early=<seconds>": it was made that long before the frame that read it (older recordings
// have none: at the frame). Lines starting with '#' are comments.
// The word of a pointer event that carries a point ("pointer", "pointer-down", ...), and back.
std::string_view PointerEventName(platform::InputEvent::Kind kind);
std::optional<platform::InputEvent::Kind> PointerEventNamed(std::string_view word);

class InputScript {
  public:
    // The script of that file, or none with the reason in `why`.
    static std::optional<InputScript> Load(const std::filesystem::path& path, std::string& why);
    // The same from text already read; `name` names it in messages.
    static std::optional<InputScript> Parse(std::string_view text, const std::string& name,
                                            std::string& why);
    // The last frame with an event, 0 when there is none.
    std::uint64_t LastFrame() const { return frames_.empty() ? 0 : frames_.rbegin()->first; }
    const std::vector<platform::InputEvent>* At(std::uint64_t frame) const;
    std::size_t EventCount() const { return count_; }

  private:
    std::map<std::uint64_t, std::vector<platform::InputEvent>> frames_;
    std::size_t count_ = 0;
};

}  // namespace lanefall
