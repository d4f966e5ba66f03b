// Compares what a run showed with the sound it wrote: the clicks of a click track in the mix
// that OpenAL Soft's wave writer recorded, each timed by when the write holding it reached the
// file (wav_watch, from another process), against the obstacles' arrivals in the game's
// --sync-log. Nothing of the game's own clock or latency readings goes into the reference: an
// error in them shows in the result.
//
//   sync_report <label> <mix.wav> <writes.txt> <sync-log> <beat s> <first click s> [--latency]
//
// prints  sync <label>: mean=+1.2ms p99=8.0ms max=12.5ms drift=0.1ms/min raw=+36.0ms
//         reported=47.4ms measured=12.1ms [stall=400ms due=+9.0ms recovered=0.02s]
// mean, p99, max and drift are the game's own error: an obstacle's arrival against its click's
// written time, less what the device misreports (its reported latency less the latency
// measured: the written time of the sample its clock counts, against when it counted it); raw
// is the mean with the misreport in. Obstacles and clicks pair by beat index (the click track's
// beat and the song time of its first click give each click's), never by nearness. With --stall in the run, "due" is how long after the freeze the obstacle due
// during it arrived, and "recovered" how long until the frames showed the music's time within
// a frame again. --latency adds "sync latency: reported=… measured=…".
// SYNC_REPORT_EACH=1 prints each obstacle's beat and errors on standard error.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Mix {
    int rate = 0;
    std::size_t dataStart = 0;  // byte offset of the first sample frame
    std::size_t frameBytes = 0;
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
            mix.dataStart = body;
            mix.frameBytes = frame;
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

struct Write {
    double wall;
    long long bytes;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double median(std::vector<double> v) {
    return percentile(std::move(v), 0.5);
}

// Least squares: y = a + b x.
std::pair<double, double> fitLine(const std::vector<double>& x, const std::vector<double>& y) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        n += 1, sx += x[i], sy += y[i], sxx += x[i] * x[i], sxy += x[i] * y[i];
    if (n < 2) return {n > 0 ? sy / n : 0, 0};
    const double b = (n * sxy - sx * sy) / std::max(1e-12, n * sxx - sx * sx);
    return {(sy - b * sx) / n, b};
}

}  // namespace

int main(int argc, char** argv) {
    const bool latencyLine = argc == 8 && std::strcmp(argv[7], "--latency") == 0;
    if (argc != 7 && !latencyLine) {
        std::fprintf(stderr,
                     "usage: %s <label> <mix.wav> <writes.txt> <sync-log> <beat s> <first click s> "
                     "[--latency]\n",
                     argv[0]);
        return 2;
    }
    const char* label = argv[1];
    Mix mix;
    std::string why;
    if (!readWav(argv[2], mix, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], why.c_str());
        return 1;
    }
    const double beat = std::atof(argv[5]);
    const double leadIn = std::atof(argv[6]);
    if (!(beat > 0.05) || !(leadIn >= 0)) {
        std::fprintf(stderr, "%s %s: the beat and the first click must be seconds, such as 0.5 2\n",
                     argv[5], argv[6]);
        return 2;
    }

    // The written time of each sample frame: a write hands its frames over at once, to be
    // heard one after another from then on, as a card plays what it is given (the wave writer
    // has no queue of its own).
    std::vector<Write> writes;
    {
        std::ifstream in(argv[3]);
        Write w{};
        while (in >> w.wall >> w.bytes) writes.push_back(w);
    }
    if (writes.size() < 2) {
        std::fprintf(stderr, "%s: no writes were seen\n", argv[3]);
        return 1;
    }
    auto written = [&](double frame) {
        const double bytes = static_cast<double>(mix.dataStart) +
                             (frame + 1) * static_cast<double>(mix.frameBytes);
        auto at = std::lower_bound(writes.begin(), writes.end(), bytes,
                                   [](const Write& w, double b) { return static_cast<double>(w.bytes) < b; });
        if (at == writes.end()) return -1.0;
        const double before = at == writes.begin() ? static_cast<double>(mix.dataStart)
                                                   : static_cast<double>((at - 1)->bytes);
        const double into = std::max(0.0, bytes - before) / static_cast<double>(mix.frameBytes);
        return at->wall + (into - 1) / mix.rate;
    };

    std::vector<Frame> frames;
    std::vector<double> arrivals;
    double songStart = 0;
    bool song = false;
    double stallFrom = -1, stallTo = -1;
    {
        std::ifstream in(argv[4]);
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
            } else if (kind == "song" && !song) {
                song = static_cast<bool>(words >> songStart);
            } else if (kind == "stall") {
                words >> stallFrom >> stallTo;
            }
        }
    }
    if (frames.size() < 2 || arrivals.empty() || !song) {
        std::fprintf(stderr, "%s: no frames, no obstacles or no song\n", argv[4]);
        return 1;
    }

    // Latency: what the device reports, and what the file shows, the written time of the
    // sample frame its clock had reached against when the clock was read.
    std::vector<double> reportedAll, measuredAll;
    for (const Frame& f : frames) {
        if (f.latency >= 0) reportedAll.push_back(f.latency);
        if (f.clock < 0) continue;
        const double w = written(std::floor(f.clock * mix.rate));
        if (w >= 0) measuredAll.push_back(w - f.wall);
    }
    if (reportedAll.empty() || measuredAll.empty()) {
        std::fprintf(stderr, "%s: the device clock or its latency is unknown\n", argv[4]);
        return 1;
    }
    const double reported = median(reportedAll);
    const double measured = median(measuredAll);
    const double misreport = reported - measured;

    // Clicks: a rise above a third of the loudest after at least 100 ms below it.
    float loudest = 0;
    for (float v : mix.level) loudest = std::max(loudest, v);
    std::vector<double> clicks;  // sample frames
    const std::size_t quiet = static_cast<std::size_t>(mix.rate / 10);
    std::size_t lastLoud = 0;
    bool any = false;
    for (std::size_t i = 0; i < mix.level.size(); ++i) {
        if (mix.level[i] < loudest / 3) continue;
        if (!any || i - lastLoud > quiet) clicks.push_back(static_cast<double>(i));
        lastLoud = i;
        any = true;
    }
    // An arrival is seen at the wall time its game time falls on between two frames; across a
    // freeze, at the first frame after it, when it is shown at or past its target.
    auto seen = [&](double game) {
        auto after = std::lower_bound(frames.begin(), frames.end(), game,
                                      [](const Frame& f, double g) { return f.game < g; });
        if (after == frames.begin() || after == frames.end()) return -1.0;
        const Frame& a = *(after - 1);
        const Frame& b = *after;
        if (b.wall - a.wall > 0.05) return b.wall;
        return a.wall + (game - a.game) / (b.game - a.game) * (b.wall - a.wall);
    };

    // Beat 0 is the song's first click: the click written nearest to when the game showed the
    // song's first beat. That only names the beats (a preview of the song or a misreport of a
    // quarter of a second would not shift it); every figure comes from the written times.
    const double beatFrames = beat * mix.rate;
    const double shownFirst = seen(songStart + leadIn);
    std::size_t first = clicks.size();
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const double w = written(clicks[i]);
        if (w >= 0 && (first == clicks.size() ||
                       std::fabs(w - shownFirst) < std::fabs(written(clicks[first]) - shownFirst)))
            first = i;
    }
    std::map<long, double> clickAt;  // beat index -> written wall time
    std::vector<double> beatPositions, beatWalls;
    for (std::size_t j = first; j < clicks.size(); ++j) {
        const double k = (clicks[j] - clicks[first]) / beatFrames;
        if (std::fabs(k - std::round(k)) * beat >= 0.02) continue;
        const double w = written(clicks[j]);
        if (w < 0) continue;
        clickAt[std::lround(k)] = w;
        beatPositions.push_back(leadIn + std::round(k) * beat);
        beatWalls.push_back(w);
    }
    if (shownFirst < 0 || clickAt.size() < 2) {
        std::fprintf(stderr, "%s: fewer than two clicks on the song's beats\n", argv[2]);
        return 1;
    }
    const auto [writtenAt0, writtenRate] = fitLine(beatPositions, beatWalls);
    (void)writtenRate;

    struct Arrival {
        long beat;
        double wall, raw, own;
        bool due;
    };
    std::vector<Arrival> matched;
    const double stallLength = stallTo - stallFrom;
    const bool stalled = stallFrom >= 0 && stallLength > 0;
    for (double a : arrivals) {
        // The game means each obstacle to arrive on a beat of the song: its song time names the
        // beat, and so the click.
        const long k = std::lround((a - songStart - leadIn) / beat);
        auto click = clickAt.find(k);
        if (click == clickAt.end()) continue;
        const double w = seen(a);
        if (w < 0) continue;
        const double raw = w - click->second;
        const bool due = stalled && click->second >= stallFrom && click->second < stallTo;
        matched.push_back({k, w, raw * 1000, (raw - misreport) * 1000, due});
        if (std::getenv("SYNC_REPORT_EACH") != nullptr)
            std::fprintf(stderr, "beat %ld game %.3f raw %+.2f own %+.2f%s\n", k, a, raw * 1000,
                         (raw - misreport) * 1000, due ? " due in the stall" : "");
    }
    if (matched.size() < 2) {
        std::fprintf(stderr, "%s: fewer than two obstacles on a click's beat (%zu clicks, %zu arrivals)\n",
                     label, clickAt.size(), arrivals.size());
        return 1;
    }

    std::vector<double> own, magnitude, x, raws;
    double mean = 0, rawMean = 0;
    for (const Arrival& m : matched) {
        if (m.due) continue;
        own.push_back(m.own);
        raws.push_back(m.raw);
        magnitude.push_back(std::fabs(m.own));
        x.push_back((m.wall - matched.front().wall) / 60.0);
        mean += m.own;
        rawMean += m.raw;
    }
    mean /= static_cast<double>(own.size());
    rawMean /= static_cast<double>(own.size());
    const double p99 = percentile(magnitude, 0.99);
    const double worst = *std::max_element(magnitude.begin(), magnitude.end());
    const double drift = fitLine(x, own).second;

    std::printf("sync %s: mean=%+.1fms p99=%.1fms max=%.1fms drift=%.1fms/min raw=%+.1fms "
                "reported=%.1fms measured=%.1fms",
                label, mean, p99, worst, drift, rawMean, reported * 1000, measured * 1000);
    if (stalled) {
        double due = -1e300;
        for (const Arrival& m : matched)
            if (m.due) due = std::max(due, (m.wall - stallTo) * 1000);
        std::printf(" stall=%.0fms due=", stallLength * 1000);
        if (due > -1e299) std::printf("%+.1fms", due);
        else std::printf("none");
        // How long after the freeze until the frames show the music's time (its written time,
        // less the misreport) within a frame, and stay there for a second.
        double back = -1;
        for (const Frame& f : frames) {
            if (f.wall <= stallTo) continue;
            if (f.wall - stallTo > 3) break;
            const double shown = writtenAt0 + (f.game - songStart);
            const double e = f.wall - shown - misreport - mean / 1000;
            if (std::fabs(e) >= 1.0 / 60) back = -1;
            else if (back < 0) back = f.wall - stallTo;
        }
        std::printf(" recovered=");
        if (back < 0) std::printf("never");
        else std::printf("%.2fs", back);
    }
    std::printf("\n");
    if (latencyLine)
        std::printf("sync latency: reported=%.1fms measured=%.1fms\n", reported * 1000,
                    measured * 1000);
    return 0;
}
