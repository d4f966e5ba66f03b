/*
 * Turns Ogg Vorbis files into clips and caches them by reference. Load answers from the cache or
 * resolves the path and opens the file; openClip then checks the format and either decodes
 * everything into memory or returns a clip whose factory reopens the file for each reader.
 * Problems surface as AssetError, except in Prefetch and the reader factory, which turn it into
 * false and null. For Emscripten only Load and Add are compiled here.
 */
#include "platform/audio/ClipLibrary.hpp"

// The web build decodes with stb_vorbis instead (platform/web/StbVorbisClip.cpp).
#ifndef __EMSCRIPTEN__
#include <vorbis/vorbisfile.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/OggPages.hpp"
#include "platform/scene/Assets.hpp"
#include "platform/store/FileIo.hpp"

namespace lanefall::platform {

#ifndef __EMSCRIPTEN__
namespace {

// Closes the file however decoding ends.
struct VorbisFile {
    OggVorbis_File file{};
    // True only after ov_fopen succeeds; a failed open leaves nothing for ov_clear to release.
    // Pass this struct by reference, since a copy would clear the same decoder twice.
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

struct Format {
    int channels = 0;
    int rate = 0;
};

// Opens the file and checks its format; throws AssetError naming the file.
Format openVorbis(const std::filesystem::path& file, VorbisFile& vf) {
    // Not the decoder's "error -1" for a file that cannot be opened: what is wrong with it.
    if (std::string problem = RegularFileProblem(file); !problem.empty())
        throw AssetError("cannot open clip " + file.string() + " (" + problem + ")");
    if (std::optional<std::string> cut = OggCutShort(file))
        throw AssetError("clip " + file.string() + " does not decode: it is " + *cut);
    if (int rc = ov_fopen(file.c_str(), &vf.file); rc < 0)
        throw AssetError("clip " + file.string() + " does not decode: " + vorbisError(rc));
    vf.open = true;
    // Link -1 means the current one, here the first. A chained file can switch format in a later
    // link, so both read loops compare the format again.
    const vorbis_info* info = ov_info(&vf.file, -1);
    if (info == nullptr || info->rate <= 0)
        throw AssetError("clip " + file.string() + " does not decode: no stream information");
    if (info->channels != 1 && info->channels != 2)
        throw AssetError("clip " + file.string() + " has " + std::to_string(info->channels) +
                         " channels; only mono and stereo clips are played");
    return {info->channels, static_cast<int>(info->rate)};
}

// Byte order argument for ov_read: samples come out in the machine's own order and can be used as
// int16 directly.
constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;

// A song read from its file as it plays. A part the decoder cannot read ends the sound there,
// as does a change of format part way (a chained file).
class VorbisReader final : public PcmReader {
  public:
    // The caller must open vf before the first Read; the format given here is what each decoded
    // block is compared with.
    explicit VorbisReader(Format format) : format_(format) {}
    std::size_t Read(std::int16_t* out, std::size_t frames) override {
        const std::size_t frameBytes = static_cast<std::size_t>(format_.channels) * 2;
        std::size_t done = 0;
        while (done < frames && !failed_) {
            // ov_read counts bytes and may return fewer than asked, hence the loop. For 1024
            // stereo frames it asks for 4096 bytes; if 1000 arrive, 250 frames are done and the
            // next call asks for 3096, written from sample 500 on.
            const std::size_t want = (frames - done) * frameBytes;
            int section = 0;
            long got = ov_read(&vf.file, reinterpret_cast<char*>(out + done * format_.channels),
                               static_cast<int>(std::min<std::size_t>(want, 65536)), kBigEndian, 2,
                               1, &section);
            // A hole is a gap in the data that delivers no samples; reading goes on after it.
            if (got == OV_HOLE) continue;
            if (got <= 0) break;
            const vorbis_info* link = ov_info(&vf.file, section);
            if (link == nullptr || link->channels != format_.channels ||
                link->rate != format_.rate) {
                // The block just decoded is already in out but is not counted in done, so the
                // caller must use only the returned number of frames. Later reads give 0 until a
                // Rewind or Seek succeeds.
                failed_ = true;
                break;
            }
            done += static_cast<std::size_t>(got) / frameBytes;
        }
        return done;
    }
    bool Rewind() override {
        // ov_pcm_seek returns 0 on success, which also clears an earlier failure.
        failed_ = ov_pcm_seek(&vf.file, 0) != 0;
        return !failed_;
    }
    bool Seek(std::int64_t frame) override {
        failed_ = ov_pcm_seek(&vf.file, frame) != 0;
        return !failed_;
    }

    VorbisFile vf;

  private:
    Format format_;
    bool failed_ = false;
};

// Reads from the decoder's current position to the end, so vf must be freshly opened. Where
// VorbisReader just ends the sound, a decoding error or a change of format here rejects the whole
// clip.
ClipRef decodeAll(VorbisFile& vf, Format format, const std::filesystem::path& file,
                  std::string name) {
    const int channels = format.channels;
    const long rate = format.rate;

    std::vector<std::int16_t> samples;
    // Only saves reallocations: the vector grows as blocks arrive, so an unknown length does no
    // harm.
    if (ogg_int64_t frames = ov_pcm_total(&vf.file, -1); frames > 0)
        samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));

    std::array<char, 16384> buffer{};
    for (;;) {
        int section = 0;
        long got = ov_read(&vf.file, buffer.data(), static_cast<int>(buffer.size()), kBigEndian, 2,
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
        // Appends the block as whole samples: a full buffer of 16384 bytes adds 8192, counted over
        // all channels.
        std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(got) / sizeof(std::int16_t));
        std::memcpy(samples.data() + at, buffer.data(),
                    static_cast<std::size_t>(got) / sizeof(std::int16_t) * sizeof(std::int16_t));
    }
    return std::make_shared<const AudioClip>(std::move(name), channels, static_cast<int>(rate),
                                             std::move(samples));
}

}  // namespace
#endif

// A failed open throws before anything is cached, so the next Load of the same ref tries again.
ClipRef ClipLibrary::Load(std::string_view ref) {
    if (auto it = cache_.find(ref); it != cache_.end()) return it->second;
    std::filesystem::path file = assets_.PathOf(ref, ".ogg");
    ClipRef clip = openAsset(file, file.stem().string());
    cache_.insert_or_assign(std::string(ref), clip);
    return clip;
}

// Replaces an entry already under ref; those holding the earlier clip keep it.
void ClipLibrary::Add(std::string_view ref, const ClipRef& clip) {
    cache_.insert_or_assign(std::string(ref), clip);
}

#ifndef __EMSCRIPTEN__
bool ClipLibrary::Prefetch(std::string_view ref) {
    try {
        Load(ref);
        return true;
    } catch (const AssetError&) {
        // Only AssetError is swallowed; other exceptions, such as running out of memory, still
        // reach the caller.
        return false;
    }
}

ClipRef ClipLibrary::OpenFile(const std::filesystem::path& file, std::string name) {
    // With a limit of 0 seconds, any file that has at least one frame is streamed.
    return openClip(file, std::move(name), 0);
}

ClipRef ClipLibrary::openAsset(const std::filesystem::path& file, std::string name) {
    // Short sounds play often and at once: decode them. Songs stream.
    return openClip(file, std::move(name), kDecodeWholeSeconds);
}

ClipRef ClipLibrary::openClip(const std::filesystem::path& file, std::string name,
                              double decodeUpTo) {
    VorbisFile vf;
    const Format format = openVorbis(file, vf);
    const ogg_int64_t frames = ov_pcm_total(&vf.file, -1);
    if (frames < 0)
        throw AssetError("clip " + file.string() + " does not decode: its length cannot be read");
    // Frames are counted per channel, so stereo does not halve the limit. At 44100 Hz and 8
    // seconds it is 352800 frames: a clip of exactly that length is decoded, one frame more
    // streams.
    if (static_cast<double>(frames) <= decodeUpTo * format.rate)
        return decodeAll(vf, format, file, std::move(name));
    // The factory outlives this call, so it captures the path and format by value. Each reader
    // gets a decoder and position of its own, while the one opened above closes on return.
    AudioClip::ReaderFactory open = [file, format]() -> std::unique_ptr<PcmReader> {
        auto reader = std::make_unique<VorbisReader>(format);
        try {
            // The format found now is not compared here: if the file has changed to another since,
            // the reader's first Read notices and gives no frames.
            openVorbis(file, reader->vf);
        } catch (const AssetError&) {
            // A file that no longer opens yields null instead of an exception, so whoever asks for
            // a reader has to check.
            return nullptr;
        }
        return reader;
    };
    return std::make_shared<const AudioClip>(std::move(name), format.channels, format.rate, frames,
                                             std::move(open));
}

// Decodes whatever the length, and unlike openClip does not need the total to be known beforehand.
ClipRef ClipLibrary::DecodeFile(const std::filesystem::path& file, std::string name) {
    VorbisFile vf;
    const Format format = openVorbis(file, vf);
    return decodeAll(vf, format, file, std::move(name));
}

#endif

}  // namespace lanefall::platform
