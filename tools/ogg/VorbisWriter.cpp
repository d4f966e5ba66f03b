/*
 * Encodes one channel of samples with libvorbis and wraps the result in Ogg pages. Samples pass in
 * chunks through the analysis state, come out as blocks, then as packets, and leave through
 * writePages as the stream fills pages. The flag ok carries the first failure past the remaining
 * work to the shared clean-up at the end.
 */
#include "ogg/VorbisWriter.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>

namespace lanefall::tools {

namespace {

// Without flush, pages are written once libogg finds them full enough; with flush, whatever is
// pending goes out too. A short write stops at once and returns false.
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

}  // namespace

bool WriteVorbis(const std::vector<float>& samples, int rate, float quality, int serial,
                 const char* encoder, const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;

    vorbis_info info;
    vorbis_info_init(&info);
    bool ok = vorbis_encode_init_vbr(&info, 1, rate, quality) == 0;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", encoder);
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // The states below are set up, used and cleared inside this branch, so a refused rate or
    // quality never leads to clearing something uninitialised.
    if (ok) {
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serial);

        ogg_packet header, commentHeader, codeHeader;
        vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &commentHeader);
        ogg_stream_packetin(&stream, &codeHeader);
        // Flushed so that the audio starts on a fresh page, as the Vorbis mapping into Ogg
        // demands.
        ok = writePages(stream, file, true);

        constexpr std::size_t kChunk = 1024;
        std::size_t at = 0;
        bool ended = false;
        while (ok && !ended) {
            // 2500 samples go in as 1024, 1024, 452 and then 0; the zero marks the end. Empty
            // input starts with that mark.
            std::size_t n = std::min(kChunk, samples.size() - at);
            if (n == 0) {
                vorbis_analysis_wrote(&dsp, 0);  // end of stream
            } else {
                float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
                for (std::size_t i = 0; i < n; ++i) buffer[0][i] = samples[at + i];
                vorbis_analysis_wrote(&dsp, static_cast<int>(n));
                at += n;
            }
            // A chunk may complete no block or several, so the encoder is drained before more
            // samples are added.
            while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (ok && vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                    ogg_stream_packetin(&stream, &packet);
                    ok = writePages(stream, file, false);
                }
            }
            // Set after the drain, because the end mark itself releases the last blocks.
            if (n == 0) ended = true;
        }
        ok = ok && writePages(stream, file, true);
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // fclose comes first in the expression so the file is closed even after a failure, and its
    // result counts because buffered data may fail to reach the disk only then.
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

}  // namespace lanefall::tools
