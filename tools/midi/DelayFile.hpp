#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lanefall::midi {

// A delay file (".mid.txt") is UTF-8 text of whole milliseconds, each measured from the previous
// beat (the first from the song's start), separated by commas, spaces or line breaks; '#' starts
// a comment that runs to the end of its line.
constexpr std::int32_t kMaxDelayMs = 600000;
constexpr std::size_t kMaxDelayFileBytes = 1024 * 1024;

// Text that is not a delay file; the message gives the line.
class DelayFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The delays as a delay file, after comment lines made of `comment` (which may hold several
// lines). Throws DelayFileError for a delay out of range or a result above the size limit.
std::string FormatDelayFile(std::span<const std::int32_t> delays, std::string_view comment);

// Throws DelayFileError naming the line of the first fault.
std::vector<std::int32_t> ParseDelayFile(std::string_view text);

}  // namespace lanefall::midi
