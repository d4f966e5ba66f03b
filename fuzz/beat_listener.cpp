// The beat listener on any sound: obstacles in order, inside the song, never closer than the
// gap asked for, and the same sound gives the same map. The first two bytes choose the rate,
// the channels and the length; the rest, repeated to that length, is the 16-bit sound (so a
// short input is a loop, which has a beat to find). scripts/fuzz gives it a 1-s timeout.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/listen/BeatListener.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lanefall::platform;
    if (size < 4) return 0;
    static const int rates[] = {8000, 11025, 16000, 22050};
    const int rate = rates[data[0] % std::size(rates)];
    const int channels = (data[0] >> 2) % 2 + 1;
    const double seconds = 1 + data[1] % 10;
    const std::uint8_t* sound = data + 2;
    const std::size_t soundBytes = (size - 2) & ~std::size_t{1};
    const auto samples =
        static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels);
    std::vector<std::int16_t> pcm(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t at = i * 2 % soundBytes;
        std::int16_t s;
        std::memcpy(&s, sound + at, sizeof s);
        pcm[i] = s;
    }
    const AudioClip clip("fuzz", channels, rate, std::move(pcm));
    const double gap = 0.3;
    const FoundBeats found = ListenForBeats(clip, gap);
    for (std::size_t i = 0; i < found.times.size(); ++i) {
        if (found.times[i] < 0 || found.times[i] > clip.length() + 1e-6) std::abort();
        if (i > 0 && found.times[i] - found.times[i - 1] < gap - 1e-9) std::abort();
    }
    if (!(found.bpm >= 0)) std::abort();
    if (ListenForBeats(clip, gap).times != found.times) std::abort();
    return 0;
}
