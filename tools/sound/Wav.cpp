/*
 * Converts between WAV files and interleaved float samples. Reading loads the whole file, walks
 * its chunks, and takes the channel count, rate and sample format from one chunk before decoding
 * the samples of another, so that order matters. Writing builds header and samples in memory and
 * stores them in one go. Failures on either side are thrown as std::runtime_error with the path in
 * front.
 */
#include "sound/Wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lanefall::sound {

namespace {

// Takes the bytes from last to first, so 10 27 (hex) gives 0x27, then 0x2710 = 10000. The caller
// keeps at + count inside b and count at 4 or less.
std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

Sound ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open the file");
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    auto fail = [&path](const std::string& what) { return std::runtime_error(path + ": " + what); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        throw fail("not a WAV file");
    Sound s;
    int format = 0;
    int bits = 0;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::uint32_t size = Little(b, at + 4, 4);
        std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut to what is there, which keeps the
        // reads below within b.
        if (b.size() - body < size) size = static_cast<std::uint32_t>(b.size() - body);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<int>(Little(b, body, 2));
            s.channels = static_cast<int>(Little(b, body + 2, 2));
            s.rate = static_cast<int>(Little(b, body + 4, 4));
            bits = static_cast<int>(Little(b, body + 14, 2));
            // 0xFFFE marks the extensible layout, whose real format code is the first two bytes of
            // the subformat at offset 24.
            if (format == 0xFFFE && size >= 26) format = static_cast<int>(Little(b, body + 24, 2));
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (s.channels <= 0) throw fail("the data comes before its format");
            if (format == 1 && bits == 16) {
                // The bound drops an odd last byte: size 5 gives samples at 0 and 2. The cast to
                // int16 restores the sign, so 0x8000 becomes -1.0.
                for (std::size_t i = 0; i + 1 < size; i += 2)
                    s.samples.push_back(
                        static_cast<float>(static_cast<std::int16_t>(Little(b, body + i, 2))) /
                        32768.0f);
            } else if (format == 3 && bits == 32) {
                for (std::size_t i = 0; i + 3 < size; i += 4) {
                    std::uint32_t raw = Little(b, body + i, 4);
                    float f;
                    std::memcpy(&f, &raw, sizeof f);
                    s.samples.push_back(f);
                }
            } else {
                throw fail("only 16-bit PCM and 32-bit float WAV files are read");
            }
        }
        // Chunks start at even offsets: a body of 5 bytes is followed by one of padding.
        at = body + size + (size & 1);
    }
    if (s.channels <= 0 || s.rate <= 0) throw fail("no format chunk");
    return s;
}

void WriteWav(const std::string& path, const Sound& s) {
    std::vector<std::uint8_t> b;
    auto put = [&b](std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    const auto dataBytes = static_cast<std::uint32_t>(s.samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(s.channels), 2);
    put(static_cast<std::uint32_t>(s.rate), 4);
    put(static_cast<std::uint32_t>(s.rate * s.channels * 2), 4);
    put(static_cast<std::uint32_t>(s.channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (float f : s.samples) {
        // Clamping first keeps the product within 16 bits; 0.5 gives 16383.5, rounded to 16384.
        long v = std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
        put(static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) & 0xFFFF, 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write the file");
}

}  // namespace lanefall::sound
