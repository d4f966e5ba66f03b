/*
 * Turns asset references into in-memory audio clips and remembers them by reference. Load looks in
 * the cache first; otherwise it resolves the reference to an .ogg path, has DecodeFile read the
 * whole file into interleaved 16-bit samples, and stores the result. Add writes to the same cache
 * without touching a file. Failures while decoding leave DecodeFile as AssetError, and VorbisFile
 * releases the decoder on the way out.
 */
#include "platform/ClipLibrary.hpp"

// The web build decodes with stb_vorbis instead (platform/web/StbVorbisClip.cpp).
#ifndef __EMSCRIPTEN__
#include <vorbis/vorbisfile.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Assets.hpp"

namespace lanefall::platform {

#ifndef __EMSCRIPTEN__
namespace {

// Closes the file however decoding ends.
struct VorbisFile {
    OggVorbis_File file{};
    bool open = false;
    ~VorbisFile() {
        if (open) ov_clear(&file);
    }
};

std::string vorbisError(long code) {
    switch (code) {
        case OV_EREAD:
            return "it could not be read";
        case OV_ENOTVORBIS:
            return "it is not Ogg Vorbis";
        case OV_EVERSION:
            return "its Vorbis version is not supported";
        case OV_EBADHEADER:
            return "its Vorbis header is damaged";
        case OV_EBADLINK:
        case OV_EINVAL:
            return "its stream is damaged";
        default:
            return "it does not decode (error " + std::to_string(code) + ")";
    }
}

}  // namespace
#endif

ClipRef ClipLibrary::Load(std::string_view ref) {
    if (auto it = cache_.find(ref); it != cache_.end())
        if (ClipRef live = it->second.lock()) return live;
    std::filesystem::path file = assets_.PathOf(ref, ".ogg");
    ClipRef clip = DecodeFile(file, file.stem().string());
    // Reached only when decoding succeeded, so a failed load leaves the cache as it was.
    cache_.insert_or_assign(std::string(ref), clip);
    return clip;
}

void ClipLibrary::Add(std::string_view ref, const ClipRef& clip) {
    cache_.insert_or_assign(std::string(ref), clip);
}

#ifndef __EMSCRIPTEN__
ClipRef ClipLibrary::DecodeFile(const std::filesystem::path& file, std::string name) {
    std::error_code ec;
    // With ec the check reports false instead of throwing, so a missing file and a folder both end
    // in the AssetError below.
    if (!std::filesystem::is_regular_file(file, ec))
        throw AssetError("cannot open clip " + file.string());

    VorbisFile vf;
    if (int rc = ov_fopen(file.c_str(), &vf.file); rc < 0)
        throw AssetError("clip " + file.string() + " does not decode: " + vorbisError(rc));
    // Set only after a successful open: ov_fopen cleans up after its own failure, so the
    // destructor must not clear the file then.
    vf.open = true;

    const vorbis_info* info = ov_info(&vf.file, -1);
    if (info == nullptr || info->rate <= 0)
        throw AssetError("clip " + file.string() + " does not decode: no stream information");
    const int channels = info->channels;
    const long rate = info->rate;
    if (channels != 1 && channels != 2)
        throw AssetError("clip " + file.string() + " has " + std::to_string(channels) +
                         " channels; only mono and stereo clips are played");

    std::vector<std::int16_t> samples;
    // The total counts frames, each holding one sample per channel: 1000 stereo frames reserve
    // 2000 samples. It is negative when the length is unknown, and the vector then grows as it is
    // filled.
    if (ogg_int64_t frames = ov_pcm_total(&vf.file, -1); frames > 0)
        samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));

    // Samples are requested in the machine's own byte order, as signed 2-byte words, so the bytes
    // can be copied straight into int16_t.
    constexpr int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    std::array<char, 16384> buffer{};
    for (;;) {
        int section = 0;
        long got = ov_read(&vf.file, buffer.data(), static_cast<int>(buffer.size()), bigEndian, 2,
                           1, &section);
        if (got == 0) break;
        if (got == OV_HOLE) continue;  // a gap in the data: the decoder resynchronises
        if (got < 0)
            throw AssetError("clip " + file.string() + " does not decode: " + vorbisError(got));
        // A chained file may change its format part way; one clip has one format.
        const vorbis_info* link = ov_info(&vf.file, section);
        if (link == nullptr || link->channels != channels || link->rate != rate)
            throw AssetError("clip " + file.string() +
                             " changes its channels or sample rate part way through");
        std::size_t at = samples.size();
        // got counts bytes, not samples: 4096 bytes add 2048 samples, which is 1024 stereo frames.
        samples.resize(at + static_cast<std::size_t>(got) / sizeof(std::int16_t));
        std::memcpy(samples.data() + at, buffer.data(),
                    static_cast<std::size_t>(got) / sizeof(std::int16_t) * sizeof(std::int16_t));
    }
    return std::make_shared<const AudioClip>(std::move(name), channels, static_cast<int>(rate),
                                             std::move(samples));
}

#endif

}  // namespace lanefall::platform
