// ClipLibrary::DecodeFile for the web build, where libvorbisfile is not built: stb_vorbis.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/ClipLibrary.hpp"
#include "platform/scene/Assets.hpp"

// The header holds the whole decoder; its macros (CHECK and others) stay in this file.
#include <stb/stb_vorbis.h>

namespace lanefall::platform {

namespace {

// Gives the closing words of the "does not decode" messages; codes without a phrase of their own
// keep their number.
std::string stbError(int code) {
    switch (code) {
        case VORBIS_missing_capture_pattern:
        case VORBIS_invalid_first_page:
        case VORBIS_invalid_stream_structure_version:
            return "it is not Ogg Vorbis";
        case VORBIS_invalid_setup:
        case VORBIS_invalid_stream:
        case VORBIS_bad_packet_type:
        case VORBIS_incorrect_stream_serial_number:
            return "its stream is damaged";
        case VORBIS_unexpected_eof:
            return "it ends too soon";
        case VORBIS_outofmem:
            return "out of memory";
        default:
            return "it does not decode (error " + std::to_string(code) + ")";
    }
}

// Closes the decoder on each way out of DecodeFile, the throws included.
struct Decoder {
    stb_vorbis* v = nullptr;
    ~Decoder() {
        if (v != nullptr) stb_vorbis_close(v);
    }
};

}  // namespace

// Reads the file into memory, decodes it to interleaved 16-bit samples and throws AssetError when
// it cannot be opened or played.
ClipRef ClipLibrary::DecodeFile(const std::filesystem::path& file, std::string name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw AssetError("cannot open clip " + file.string());
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its flags alone, so what shows
    // here is a failed open.
    if (!in && !in.eof()) throw AssetError("cannot open clip " + file.string());

    int error = 0;
    Decoder d;
    // The decoder reads from this memory without copying it, so bytes must outlive d; being
    // declared earlier, it is destroyed later.
    d.v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
    if (d.v == nullptr)
        throw AssetError("clip " + file.string() + " does not decode: " + stbError(error));
    stb_vorbis_info info = stb_vorbis_get_info(d.v);
    const int channels = info.channels;
    if (info.sample_rate == 0)
        throw AssetError("clip " + file.string() + " does not decode: no stream information");
    if (channels != 1 && channels != 2)
        throw AssetError("clip " + file.string() + " has " + std::to_string(channels) +
                         " channels; only mono and stereo clips are played");

    std::vector<std::int16_t> samples;
    // The length is in samples per channel, hence the multiplication; 0 means unknown, and the
    // vector then grows as it goes.
    if (unsigned frames = stb_vorbis_stream_length_in_samples(d.v); frames > 0)
        samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    std::vector<short> buffer(8192);
    for (;;) {
        // Takes the buffer's size in shorts but returns samples per channel: 8192 shorts hold up
        // to 4096 stereo samples, and the insert multiplies by channels again to copy them all.
        // Zero ends the loop.
        int got = stb_vorbis_get_samples_short_interleaved(d.v, channels, buffer.data(),
                                                           static_cast<int>(buffer.size()));
        if (got <= 0) break;
        samples.insert(samples.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(got) * channels);
    }
    // An error matters only if nothing was decoded; a clip that breaks off partway keeps the
    // samples before the break.
    if (int late = stb_vorbis_get_error(d.v); late != VORBIS__no_error && samples.empty())
        throw AssetError("clip " + file.string() + " does not decode: " + stbError(late));
    return std::make_shared<const AudioClip>(
        std::move(name), channels, static_cast<int>(info.sample_rate), std::move(samples));
}

// Starts no work for any name; decoding happens in the call that opens the clip.
bool ClipLibrary::Prefetch(std::string_view) {
    return false;
}

// Songs are fetched when first played and decoded whole: the page has no streaming decoder.
ClipRef ClipLibrary::OpenFile(const std::filesystem::path& file, std::string name) {
    return DecodeFile(file, std::move(name));
}

// Assets take the same route as songs, so the caller waits for the whole decode and gets its
// AssetError directly.
ClipRef ClipLibrary::openAsset(const std::filesystem::path& file, std::string name) {
    return DecodeFile(file, std::move(name));
}

}  // namespace lanefall::platform
