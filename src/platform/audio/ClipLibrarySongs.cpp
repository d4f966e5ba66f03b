// The player's songs: any format libsndfile reads, Ogg Vorbis still through libvorbis.
#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sndfile.h>
#include <strings.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/ClipLibrary.hpp"
#include "platform/audio/OggPages.hpp"
#include "platform/scene/Assets.hpp"

namespace lanefall::platform {

namespace {

// A file whose headers promise sound but whose stream gives none is no song to play: a game on
// it would end at once.
ClipRef withSound(ClipRef clip, const std::filesystem::path& file) {
    if (clip->frames() <= 0) throw ClipError(file, "holds no sound");
    std::unique_ptr<PcmReader> reader = clip->OpenReader();
    std::vector<std::int16_t> block(1024 * static_cast<std::size_t>(clip->channels()));
    if (reader == nullptr || reader->Read(block.data(), 1024) == 0)
        throw ClipError(file, "holds no sound");
    return clip;
}

}  // namespace

#ifndef __EMSCRIPTEN__
namespace {

namespace fs = std::filesystem;

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using Snd = std::unique_ptr<SNDFILE, SndCloser>;

// What stops a file from being read at all, in the player's words; empty when it can be read.
std::string unreadable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) return "cannot be read: no such file";
    if (fs::is_directory(st)) return "is a folder, not a file";
    if (!fs::is_regular_file(st)) return "not an audio file";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot be read: ") +
               (errno == EACCES ? "permission denied" : std::strerror(errno));
    ::close(fd);
    if (fs::file_size(file, ec) == 0) return "not an audio file (it is empty)";
    return {};
}

std::string head(const fs::path& file) {
    std::array<char, 12> bytes{};
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), bytes.size());
    return std::string(bytes.data(), static_cast<std::size_t>(in.gcount()));
}

bool startsWithOggS(const fs::path& file) {
    return head(file).starts_with("OggS");
}

// What the first bytes say: empty for a sound libsndfile reads, else why it is refused. libsndfile
// alone would take any file named .mp3 for a damaged MP3; its first bytes tell a text from a song.
std::string sniff(const fs::path& file) {
    const std::string h = head(file);
    for (const char* magic : {"RIFF", "RIFX", "RF64", "riff", "FORM", "fLaC", "OggS", "ID3", ".snd",
                              "dns.", "caff", "wvpk", "Sd2f"})
        if (h.starts_with(magic)) return {};
    const auto byte = [&h](std::size_t i) {
        return i < h.size() ? static_cast<unsigned char>(h[i]) : 0u;
    };
    // An MPEG audio frame: 11 sync bits; layer bits 00 are AAC's ADTS instead.
    if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)
        return (byte(1) & 0x06) != 0 ? std::string() : "unsupported format (AAC)";
    if (h.size() >= 8 && h.compare(4, 4, "ftyp") == 0) return "unsupported format (MP4 or M4A)";
    if (h.starts_with("\x30\x26\xB2\x75")) return "unsupported format (WMA)";
    if (h.starts_with("MAC ")) return "unsupported format (Monkey's Audio)";
    if (h.starts_with("MThd")) return "not an audio file (a MIDI file holds notes, not sound)";
    return "not an audio file";
}

Snd openSnd(const fs::path& file, SF_INFO& info) {
    info = SF_INFO{};
    Snd snd(sf_open(file.c_str(), SFM_READ, &info));
    if (!snd) {
        const int code = sf_error(nullptr);
        const std::string detail = sf_error_number(code);
        switch (code) {
            case SF_ERR_UNRECOGNISED_FORMAT:
                throw ClipError(file, "not an audio file");
            case SF_ERR_UNSUPPORTED_ENCODING:
                throw ClipError(file, "unsupported format");
            case SF_ERR_SYSTEM:
                throw ClipError(file, "cannot be read: " + detail);
            default:
                // Its container is known but not what is inside, or it is cut short.
                if (detail.find("not supported") != std::string::npos ||
                    detail.find("nsupported") != std::string::npos)
                    throw ClipError(file, "unsupported format (" + detail + ")");
                // libsndfile says this of a file it took for a format and could not parse
                // ("does not exist or is not a regular file (possibly a pipe?)"), which the
                // checks before it have ruled out.
                if (detail.find("does not exist") != std::string::npos ||
                    detail.find("possibly a pipe") != std::string::npos)
                    throw ClipError(file, "damaged (its sound data cannot be decoded)");
                throw ClipError(file, "damaged (" + detail + ")");
        }
    }
    if (std::string why = SoundFormatProblem(info.channels, info.samplerate); !why.empty())
        throw ClipError(file, why);
    return snd;
}

// Reads through libsndfile as 16-bit frames; more than two channels play their first two.
// Read as floats (full scale ±1 whatever the file holds) and scaled here: libsndfile reads a
// float or double file as shorts unscaled, which is silence.
class SndReader final : public PcmReader {
  public:
    SndReader(Snd snd, int channels) : snd_(std::move(snd)), channels_(channels) {}
    std::size_t Read(std::int16_t* out, std::size_t frames) override {
        const auto c = static_cast<std::size_t>(channels_);
        const std::size_t played = std::min<std::size_t>(c, 2);
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t want = std::min<std::size_t>(frames - done, 1024);
            scratch_.resize(want * c);
            const std::size_t got =
                clamp(sf_readf_float(snd_.get(), scratch_.data(), static_cast<sf_count_t>(want)));
            for (std::size_t i = 0; i < got; ++i)
                for (std::size_t k = 0; k < played; ++k)
                    out[(done + i) * played + k] = toShort(scratch_[i * c + k]);
            done += got;
            if (got < want) break;
        }
        return done;
    }
    bool Rewind() override { return sf_seek(snd_.get(), 0, SEEK_SET) == 0; }
    bool Seek(std::int64_t frame) override {
        return frame >= 0 && sf_seek(snd_.get(), static_cast<sf_count_t>(frame), SEEK_SET) == frame;
    }

  private:
    static std::size_t clamp(sf_count_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
    static std::int16_t toShort(float v) {
        // NaN and overs from a float file are clipped, not wrapped.
        if (!(v > -1.0f)) return -32767;
        if (v >= 1.0f) return 32767;
        return static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
    Snd snd_;
    int channels_;
    std::vector<float> scratch_;
};

// Counts the frames by reading through, for streams whose header does not say (some MP3s).
sf_count_t countFrames(SNDFILE* snd) {
    std::vector<short> block(4096 * 8);
    sf_count_t total = 0;
    SF_INFO info{};
    sf_command(snd, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    const sf_count_t per = static_cast<sf_count_t>(block.size()) / std::max(1, info.channels);
    for (sf_count_t got; (got = sf_readf_short(snd, block.data(), per)) > 0;) total += got;
    sf_seek(snd, 0, SEEK_SET);
    return total;
}

bool isOggVorbis(const fs::path& file) {
    if (!startsWithOggS(file)) return false;
    OggVorbis_File vf{};
    // ov_test reads the headers only; Ogg Opus and Ogg FLAC are not Vorbis and go to libsndfile.
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return false;
    if (ov_test(f, &vf, nullptr, 0) != 0) {
        std::fclose(f);
        return false;
    }
    ov_clear(&vf);  // closes f
    return true;
}

// What an Ogg file holds, by the codec headers in its first 64 KiB. Those libvorbis will not
// open are judged here, never by libsndfile, which leaks what it read of a Vorbis stream it
// cannot open; it is handed Opus and FLAC only.
enum class OggCodec { Vorbis, Opus, Flac, Unknown };

OggCodec oggCodec(const fs::path& file) {
    std::vector<char> bytes(64 * 1024);
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string_view h(bytes.data(), static_cast<std::size_t>(in.gcount()));
    if (h.find("\x01vorbis") != std::string_view::npos) return OggCodec::Vorbis;
    if (h.find("OpusHead") != std::string_view::npos) return OggCodec::Opus;
    if (h.find("\x7f"
               "FLAC") != std::string_view::npos)
        return OggCodec::Flac;
    return OggCodec::Unknown;
}

// Empty when libsndfile may open the file, else why it is refused.
std::string oggRefusal(const fs::path& file) {
    if (!startsWithOggS(file)) return {};
    switch (oggCodec(file)) {
        case OggCodec::Vorbis:
            return "damaged (its Vorbis headers do not decode)";
        case OggCodec::Unknown:
            return "unsupported format (an Ogg stream of no codec the game plays)";
        default:
            return {};
    }
}

std::string vorbisTitle(const fs::path& file) {
    OggVorbis_File vf{};
    if (ov_fopen(file.c_str(), &vf) != 0) return {};
    std::string title;
    // Field names are case-blind ("TITLE=", "title=").
    if (const vorbis_comment* c = ov_comment(&vf, -1); c != nullptr)
        for (int i = 0; i < c->comments && title.empty(); ++i) {
            std::string_view field(c->user_comments[i],
                                   static_cast<std::size_t>(c->comment_lengths[i]));
            if (field.size() > 6 && strncasecmp(field.data(), "title=", 6) == 0)
                title = field.substr(6);
        }
    ov_clear(&vf);
    return title;
}

}  // namespace

ClipRef ClipLibrary::OpenSong(const fs::path& file, std::string name) {
    if (std::string why = unreadable(file); !why.empty()) throw ClipError(file, why);
    // Before the decoders, which would call a cut Vorbis file something else.
    if (std::optional<std::string> cut = OggCutShort(file)) throw ClipError(file, *cut);
    if (isOggVorbis(file)) {
        ClipRef clip;
        try {
            clip = OpenFile(file, std::move(name));
        } catch (const AssetError& e) {
            throw ClipError(file, "damaged (" + std::string(e.what()) + ")");
        }
        if (std::string why = SoundFormatProblem(clip->channels(), clip->sampleRate());
            !why.empty())
            throw ClipError(file, why);
        return withSound(std::move(clip), file);
    }
    if (std::string why = oggRefusal(file); !why.empty()) throw ClipError(file, why);
    if (std::string why = sniff(file); !why.empty()) throw ClipError(file, why);
    SF_INFO info;
    Snd snd = openSnd(file, info);
    sf_count_t frames = info.frames;
    if (frames <= 0 || frames == SF_COUNT_MAX) frames = countFrames(snd.get());
    if (frames <= 0) throw ClipError(file, "holds no sound");
    const int channels = std::min(info.channels, 2);
    const int sourceChannels = info.channels;
    AudioClip::ReaderFactory open = [file, sourceChannels]() -> std::unique_ptr<PcmReader> {
        SF_INFO again;
        try {
            Snd s = openSnd(file, again);
            if (again.channels != sourceChannels) return nullptr;
            return std::make_unique<SndReader>(std::move(s), sourceChannels);
        } catch (const ClipError&) {
            return nullptr;
        }
    };
    return withSound(std::make_shared<const AudioClip>(std::move(name), channels, info.samplerate,
                                                       static_cast<std::int64_t>(frames),
                                                       std::move(open)),
                     file);
}

std::string ClipLibrary::SongTitle(const fs::path& file) {
    // libsndfile leaks what it read of a damaged Ogg stream: such a file has no title to give.
    if (!unreadable(file).empty() || OggCutShort(file)) return {};
    if (isOggVorbis(file)) return vorbisTitle(file);
    if (!oggRefusal(file).empty()) return {};
    SF_INFO info{};
    Snd snd(sf_open(file.c_str(), SFM_READ, &info));
    if (!snd) return {};
    const char* title = sf_get_string(snd.get(), SF_STR_TITLE);
    return title != nullptr ? std::string(title) : std::string();
}

#else
// The browser build reads OGG Vorbis only (stb_vorbis); its file picker offers nothing else.
ClipRef ClipLibrary::OpenSong(const std::filesystem::path& file, std::string name) {
    const std::string ext = file.extension().string();
    if (ext != ".ogg" && ext != ".oga" && ext != ".OGG")
        throw ClipError(file, "unsupported format here (the browser plays OGG Vorbis songs)");
    if (std::optional<std::string> cut = OggCutShort(file)) throw ClipError(file, *cut);
    ClipRef clip;
    try {
        clip = OpenFile(file, std::move(name));
    } catch (const AssetError& e) {
        throw ClipError(file, "damaged (" + std::string(e.what()) + ")");
    }
    if (std::string why = SoundFormatProblem(clip->channels(), clip->sampleRate()); !why.empty())
        throw ClipError(file, why);
    return withSound(std::move(clip), file);
}

std::string ClipLibrary::SongTitle(const std::filesystem::path&) {
    return {};
}
#endif

}  // namespace lanefall::platform
