#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lanefall {

// A delay file (".mid.txt") is UTF-8 text of whole milliseconds, each measured from the previous
// beat (the first from the song's start), separated by commas, spaces or line breaks; '#' starts
// a comment that runs to the end of its line. It holds at least one delay.
constexpr std::int32_t kMaxDelayMs = 600000;
constexpr std::size_t kMaxDelayFileBytes = 1024 * 1024;

// Text that is not a delay file: what is wrong and, when one line is at fault, which.
class DelayFileError : public std::runtime_error {
  public:
    // Line 0 is the file as a whole.
    DelayFileError(std::size_t line, const std::string& reason);
    std::size_t line() const { return line_; }
    const std::string& reason() const { return reason_; }

  private:
    std::size_t line_;
    std::string reason_;
};

// The delays as a delay file, after comment lines made of `comment` (which may hold several
// lines). Throws DelayFileError for no delay, a delay out of range or a result above the size
// limit.
std::string FormatDelayFile(std::span<const std::int32_t> delays, std::string_view comment);

// Throws DelayFileError naming the line of the first fault.
std::vector<std::int32_t> ParseDelayFile(std::string_view text);

// What a beat file the player picked is, by its name, whatever its case: the file picker offers
// "*.mid" and "*.txt" and some systems name them in capitals.
enum class BeatFileKind { Midi, Delays, Other };
BeatFileKind BeatFileKindOf(std::string_view path);

}  // namespace lanefall
