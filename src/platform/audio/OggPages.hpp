#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace lanefall::platform {

// Why an Ogg file ends before its stream does, from its last bytes: the decoder alone calls a
// file cut short in its headers "not Vorbis" and one cut short in its sound a clip with no
// sound at all. Nothing when the last whole page closes the stream, or when the file does not
// begin as Ogg (the decoder's own word is right then). The reason reads "cut short (...)" or
// "damaged (...)".
std::optional<std::string> OggCutShort(std::span<const unsigned char> head,
                                       std::span<const unsigned char> tail);
std::optional<std::string> OggCutShort(const std::filesystem::path& file);

}  // namespace lanefall::platform
