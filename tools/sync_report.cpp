// Compares what a run showed with what it played: the clicks of a click track in the mix that
// OpenAL Soft's wave writer recorded, against the obstacles' arrivals in the game's --sync-log.
//
//   sync_report <label> <mix.wav> <sync-log>
//
// prints  sync <label>: mean=+1.2ms p99=8.0ms max=12.5ms drift=0.1ms/min [recovered=0.3s]
// (positive: the obstacle reached its target after its click was heard). The wave writer
// mixes on the device clock the log samples each frame, and has no output queue: a click is
// heard the device's reported latency after it was mixed, as on a real sound card.
// SYNC_REPORT_EACH=1 prints each obstacle's game time and error on standard error.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Mix {
    int rate = 0;
    std::vector<float> level;  // largest magnitude over the channels, per frame
};

bool readWav(const char* path, Mix& mix, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        why = "not a WAV file";
        return false;
    }
    unsigned channels = 0, bits = 0, format = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            format = u16(body);
            channels = u16(body + 2);
            mix.rate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
            if (format == 0xFFFE && body + 26 <= bytes.size()) format = u16(body + 24);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && channels > 0) {
            // The wave writer leaves the size unset until it closes; read what is there.
            const std::size_t end = std::min(bytes.size(), size == 0 ? bytes.size() : body + size);
            const std::size_t frame = channels * bits / 8;
            for (std::size_t f = body; f + frame <= end; f += frame) {
                float peak = 0;
                for (unsigned c = 0; c < channels; ++c) {
                    float v = 0;
                    if (format == 3 && bits == 32) {
                        std::memcpy(&v, bytes.data() + f + c * 4, 4);
                    } else if (format == 1 && bits == 16) {
                        v = static_cast<float>(static_cast<std::int16_t>(u16(f + c * 2))) / 32768;
                    } else {
                        why = "unsupported sample format";
                        return false;
                    }
                    peak = std::max(peak, std::fabs(v));
                }
                mix.level.push_back(peak);
            }
            return mix.rate > 0;
        }
        at = body + size + (size & 1);
    }
    why = "no sound in the file";
    return false;
}

struct Frame {
    double wall, game, clock, latency;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <label> <mix.wav> <sync-log>\n", argv[0]);
        return 2;
    }
    Mix mix;
    std::string why;
    if (!readWav(argv[2], mix, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], why.c_str());
        return 1;
    }
    std::vector<Frame> frames;
    std::vector<double> arrivals;
    {
        std::ifstream in(argv[3]);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "frame") {
                Frame f{};
                if (words >> f.wall >> f.game >> f.clock >> f.latency) frames.push_back(f);
            } else if (kind == "obstacle") {
                double at = 0;
                if (words >> at) arrivals.push_back(at);
            }
        }
    }
    if (frames.size() < 2 || arrivals.empty()) {
        std::fprintf(stderr, "%s: no frames or no obstacles\n", argv[3]);
        return 1;
    }

    // Clicks: a rise above a third of the loudest after at least 100 ms below it.
    float loudest = 0;
    for (float v : mix.level) loudest = std::max(loudest, v);
    std::vector<double> clicks;  // device-clock seconds at which each was mixed
    const std::size_t quiet = static_cast<std::size_t>(mix.rate / 10);
    std::size_t lastLoud = 0;
    bool any = false;
    for (std::size_t i = 0; i < mix.level.size(); ++i) {
        if (mix.level[i] < loudest / 3) continue;
        if (!any || i - lastLoud > quiet) clicks.push_back(static_cast<double>(i) / mix.rate);
        lastLoud = i;
        any = true;
    }

    // Device clock to wall: a reading comes at or after the mix it counts, so the earliest
    // wall time per second of clock is the mix's own; fit a line through those.
    std::vector<std::pair<double, double>> edge;  // (clock, wall - clock)
    for (const Frame& f : frames) {
        if (f.clock < 0) continue;
        const auto second = static_cast<std::size_t>(f.clock);
        if (edge.size() <= second) edge.resize(second + 1, {-1, 1e300});
        if (f.wall - f.clock < edge[second].second) edge[second] = {f.clock, f.wall - f.clock};
    }
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [x, y] : edge) {
        if (x < 0) continue;
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    if (n < 2) {
        std::fprintf(stderr, "%s: the device clock is unknown\n", argv[3]);
        return 1;
    }
    const double slope = (n * sxy - sx * sy) / std::max(1e-12, n * sxx - sx * sx);
    const double base = (sy - slope * sx) / n;
    std::vector<double> latencies;
    for (const Frame& f : frames)
        if (f.latency >= 0) latencies.push_back(f.latency);
    const double latency = percentile(latencies, 0.5);
    auto heard = [&](double clock) { return clock + base + slope * clock + latency; };

    // An arrival is seen at the wall time its game time falls on, between two presents.
    auto seen = [&](double game) {
        auto after = std::lower_bound(frames.begin(), frames.end(), game,
                                      [](const Frame& f, double g) { return f.game < g; });
        if (after == frames.begin() || after == frames.end()) return -1.0;
        const Frame& a = *(after - 1);
        const Frame& b = *after;
        return a.wall + (game - a.game) / (b.game - a.game) * (b.wall - a.wall);
    };

    std::vector<double> errors, when;
    for (double game : arrivals) {
        const double wall = seen(game);
        if (wall < 0) continue;
        double best = 1e300;
        for (double c : clicks)
            if (std::fabs(wall - heard(c)) < std::fabs(best)) best = wall - heard(c);
        if (std::getenv("SYNC_REPORT_EACH") != nullptr)
            std::fprintf(stderr, "%.3f %+.2f\n", game, best * 1000);
        if (std::fabs(best) < 0.25) {
            errors.push_back(best * 1000);
            when.push_back(wall);
        }
    }
    if (errors.empty()) {
        std::fprintf(stderr, "no obstacle came within 250 ms of a click (%zu clicks, %zu arrivals)\n",
                     clicks.size(), arrivals.size());
        return 1;
    }

    double mean = 0;
    for (double e : errors) mean += e;
    mean /= static_cast<double>(errors.size());
    std::vector<double> magnitude;
    for (double e : errors) magnitude.push_back(std::fabs(e));
    const double p99 = percentile(magnitude, 0.99);
    const double worst = *std::max_element(magnitude.begin(), magnitude.end());
    double m = 0, tx = 0, ty = 0, txx = 0, txy = 0;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const double x = (when[i] - when[0]) / 60.0;
        m += 1, tx += x, ty += errors[i], txx += x * x, txy += x * errors[i];
    }
    const double drift = m > 1 ? (m * txy - tx * ty) / std::max(1e-12, m * txx - tx * tx) : 0;

    std::printf("sync %s: mean=%+.1fms p99=%.1fms max=%.1fms drift=%.1fms/min", argv[1], mean,
                p99, worst, drift);

    // After the longest gap between presents (a stall), how long until the frames show the
    // song's time within one frame again and stay there.
    std::size_t gap = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i].wall - frames[i - 1].wall > frames[gap + 1].wall - frames[gap].wall)
            gap = i - 1;
    const double longest = frames[gap + 1].wall - frames[gap].wall;
    if (longest > 0.2) {
        // Frames before the stall give the steady relation of game time to heard time.
        std::vector<double> ahead;
        for (std::size_t i = 0; i < errors.size(); ++i)
            if (when[i] < frames[gap].wall) ahead.push_back(errors[i] / 1000);
        const double steady = percentile(ahead, 0.5);
        // The wall time each frame's game time should be seen at, from the arrivals: an
        // arrival at game time g is heard at wall(g) - error.
        double offset = 0;
        std::size_t counted = 0;
        for (std::size_t i = 0; i < errors.size() && when[i] < frames[gap].wall; ++i, ++counted)
            offset += (when[i] - errors[i] / 1000) - arrivals[i];
        if (counted > 0) {
            offset /= static_cast<double>(counted);
            double back = -1;
            for (std::size_t i = gap + 1; i < frames.size(); ++i) {
                const double e = frames[i].wall - (frames[i].game + offset) - steady;
                if (std::fabs(e) >= 1.0 / 60) back = -1;
                else if (back < 0) back = frames[i].wall - frames[gap + 1].wall;
                if (frames[i].wall - frames[gap + 1].wall > 3) break;
            }
            std::printf(" stall=%.0fms recovered=", longest * 1000);
            if (back < 0) std::printf("never");
            else std::printf("%.2fs", back);
        }
    }
    std::printf("\n");
    return 0;
}
