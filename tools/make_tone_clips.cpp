// Writes the placeholder songs: a few seconds of short tone beeps on a steady beat, so the
// beats the catalogue lists can be heard. Output is the same on every run (fixed stream serial).
//
//   make_tone_clips <folder>     writes <folder>/tone-a.ogg, tone-b.ogg, tone-c.ogg

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Song {
    const char* name;
    double seconds;
    double beat;       // seconds between beeps; the first beep is one beat in
    double frequency;  // of the beep
};

constexpr Song kSongs[] = {
    {"tone-a", 4.0, 0.5, 440.0},
    {"tone-b", 3.0, 0.6, 660.0},
    {"tone-c", 3.2, 0.4, 330.0},
};

std::vector<float> render(const Song& song) {
    const auto frames = static_cast<std::size_t>(song.seconds * kRate);
    std::vector<float> out(frames, 0.0f);
    constexpr double kBeep = 0.12;
    for (double at = song.beat; at + kBeep <= song.seconds; at += song.beat) {
        const auto first = static_cast<std::size_t>(at * kRate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(kBeep * kRate); ++i) {
            double t = static_cast<double>(i) / kRate;
            double envelope = std::exp(-t * 30.0);
            out[first + i] += static_cast<float>(
                0.6 * envelope * std::sin(2.0 * std::numbers::pi * song.frequency * t));
        }
    }
    return out;
}

bool writePages(ogg_stream_state& stream, std::FILE* file, bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
        if (std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file) !=
                static_cast<std::size_t>(page.header_len) ||
            std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file) !=
                static_cast<std::size_t>(page.body_len))
            return false;
    }
    return true;
}

bool encode(const std::vector<float>& samples, int serial, const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;

    vorbis_info info;
    vorbis_info_init(&info);
    bool ok = vorbis_encode_init_vbr(&info, 1, kRate, 0.1f) == 0;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "make_tone_clips");
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    if (ok) {
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serial);

        ogg_packet header, commentHeader, codeHeader;
        vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &commentHeader);
        ogg_stream_packetin(&stream, &codeHeader);
        ok = writePages(stream, file, true);

        constexpr std::size_t kChunk = 1024;
        std::size_t at = 0;
        bool ended = false;
        while (ok && !ended) {
            std::size_t n = std::min(kChunk, samples.size() - at);
            if (n == 0) {
                vorbis_analysis_wrote(&dsp, 0);  // end of stream
            } else {
                float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
                for (std::size_t i = 0; i < n; ++i) buffer[0][i] = samples[at + i];
                vorbis_analysis_wrote(&dsp, static_cast<int>(n));
                at += n;
            }
            while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (ok && vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                    ogg_stream_packetin(&stream, &packet);
                    ok = writePages(stream, file, false);
                }
            }
            if (n == 0) ended = true;
        }
        ok = ok && writePages(stream, file, true);
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int serial = 1;
    for (const Song& song : kSongs) {
        std::filesystem::path path = folder / (std::string(song.name) + ".ogg");
        if (!encode(render(song), serial++, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
