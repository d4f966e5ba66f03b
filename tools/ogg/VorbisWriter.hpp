#pragma once

#include <filesystem>
#include <vector>

namespace lanefall::tools {

// Encodes mono samples in [-1, 1] as an OGG Vorbis file. The same input, quality and stream
// serial give the same bytes on every run.
bool WriteVorbis(const std::vector<float>& samples, int rate, float quality, int serial,
                 const char* encoder, const std::filesystem::path& path);

}  // namespace lanefall::tools
