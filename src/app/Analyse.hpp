#pragma once

#include <filesystem>
#include <optional>

namespace lanefall {

namespace platform {
class Log;
}

// --analyse: listens to a song file without playing it and writes what it found (the tempo,
// the beats, the Easy, Normal and Hard maps) as JSON to `report` ("-" for standard output; none
// writes nothing). The exit code: 0, or 1 when the file cannot be read or the report written.
int AnalyseSong(const std::filesystem::path& file,
                const std::optional<std::filesystem::path>& report,
                const std::optional<std::filesystem::path>& assetDir, platform::Log& log);

}  // namespace lanefall
