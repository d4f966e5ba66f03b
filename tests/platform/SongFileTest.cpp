/*
 * Checks song loading and beat finding against sound whose content is known beforehand. The song
 * tests write audio files into a temporary folder through libsndfile, or build broken ones byte by
 * byte, then open them with ClipLibrary and compare what the reader returns or the reason a
 * ClipError gives. Most beat tests synthesise clips in memory with clicks or drums at known times,
 * pass them to ListenForBeats or a BeatListener, and measure how far the found times lie from the
 * known ones. Some cases read files under LANEFALL_FIXTURES, and the library check expects aubio
 * to be installed.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/ClipLibrary.hpp"
#include "platform/listen/BeatListener.hpp"
#include "support/Unprivileged.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;

// Owns a temporary directory and deletes it with its contents on destruction. It has to be made
// inside a running test, because the constructor reads the current test's name.
struct Folder {
    Folder() {
        path = fs::temp_directory_path() /
               ("lanefall-songs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~Folder() {
        // The error_code overloads keep the destructor from throwing when cleanup fails. Owner
        // rights come back before the removal, because deleting entries needs write and search
        // permission on the directory itself.
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
    fs::path path;
};

// A 440 Hz tone at half scale, the same on every channel.
std::vector<short> tone(int channels, int rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<short> pcm(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * channels + c] = static_cast<short>(
                16000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / rate));
    return pcm;
}

// Writes the file with libsndfile itself; false when this libsndfile cannot write the format.
bool writeSound(const fs::path& file, int format, int channels, int rate,
                const std::vector<short>& pcm, const char* title = nullptr) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    // The title is set before any sound is written, so that a format which keeps its tags in the
    // header can store it there.
    if (title != nullptr) sf_set_string(f, SF_STR_TITLE, title);
    // As floats: libsndfile's MP3 writer distorts 16-bit input.
    std::vector<float> floats(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) floats[i] = static_cast<float>(pcm[i]) / 32768;
    sf_writef_float(f, floats.data(), static_cast<sf_count_t>(pcm.size() / channels));
    sf_close(f);
    return true;
}

double rms(const std::vector<std::int16_t>& pcm) {
    double sum = 0;
    for (std::int16_t s : pcm) sum += static_cast<double>(s) * s;
    return pcm.empty() ? 0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}

TEST(SongFile, EveryFormatStreamsItsWholeSoundAndRewinds) {
    Folder folder;
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        int playedChannels;
        // Zero also marks a lossless format, whose samples after a seek must match exactly.
        double lengthSlack;  // seconds a lossy encoder may add or take
    };
    const Case cases[] = {
        {"song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2, 0},
        {"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, 1, 0},
        {"surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, 48000, 2, 0},
        {"song.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 48000, 2, 0.1},
        {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 2, 0.1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 2, 0},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 48000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path / c.name;
        const std::vector<short> pcm = tone(c.channels, c.rate, 2.0);
        if (!writeSound(file, c.format, c.channels, c.rate, pcm, "A Tone")) {
            ADD_FAILURE() << "libsndfile cannot write " << c.name << ": " << sf_strerror(nullptr);
            continue;
        }
        platform::ClipRef clip = platform::ClipLibrary::OpenSong(file, "mine");
        ASSERT_TRUE(clip->streamed());
        EXPECT_EQ(clip->name(), "mine");
        EXPECT_EQ(clip->channels(), c.playedChannels);
        EXPECT_EQ(clip->sampleRate(), c.rate);
        EXPECT_NEAR(clip->length(), 2.0, c.lengthSlack + 1e-4);

        auto reader = clip->OpenReader();
        ASSERT_NE(reader, nullptr);
        // Read counts in frames while the buffer holds samples: 4096 frames need 8192 samples at
        // two channels, the most that a case here plays.
        std::vector<std::int16_t> all, block(4096 * 2);
        for (std::size_t got; (got = reader->Read(block.data(), 4096)) > 0;)
            all.insert(all.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(got * c.playedChannels));
        // The frames read must equal the count the clip declares, also for the lossy formats,
        // whose length may stray from 2 s.
        EXPECT_EQ(static_cast<std::int64_t>(all.size() / c.playedChannels), clip->frames());
        // Half scale sine: an RMS near 16000 / sqrt 2.
        EXPECT_NEAR(rms(all), 16000 / std::numbers::sqrt2, 1200);

        // The reader stands at its end here, so this also shows that a finished reader can start
        // over. The first 1024 frames must repeat exactly, even for a lossy format.
        ASSERT_TRUE(reader->Rewind());
        std::vector<std::int16_t> again(1024 * c.playedChannels);
        ASSERT_EQ(reader->Read(again.data(), 1024), 1024u);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), all.begin()));
        // Straight to the middle, where a lossless file reads exactly as it did.
        const std::int64_t middle = c.rate;
        ASSERT_TRUE(reader->Seek(middle));
        ASSERT_EQ(reader->Read(again.data(), 1024), 1024u);
        const auto at = all.begin() + static_cast<std::ptrdiff_t>(middle * c.playedChannels);
        // A lossy decoder may give slightly different samples after a jump, so for those formats
        // only the number of frames read is checked.
        if (c.lengthSlack == 0) {
            EXPECT_TRUE(std::equal(again.begin(), again.end(), at));
        }
    }
}

TEST(SongFile, TheTitleComesFromTheTags) {
    Folder folder;
    const fs::path tagged = folder.path / "tagged.flac";
    const fs::path plain = folder.path / "plain.wav";
    ASSERT_TRUE(writeSound(tagged, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, tone(1, 8000, 0.2),
                           "Night Drive"));
    ASSERT_TRUE(writeSound(plain, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, tone(1, 8000, 0.2)));
    EXPECT_EQ(platform::ClipLibrary::SongTitle(tagged), "Night Drive");
    // An untagged file and a missing one both give an empty title; a missing file does not throw
    // here as it does in OpenSong.
    EXPECT_EQ(platform::ClipLibrary::SongTitle(plain), "");
    EXPECT_EQ(platform::ClipLibrary::SongTitle(folder.path / "gone.mp3"), "");
}

TEST(SongFile, AFileThatGivesNoSoundSaysWhyNamingIt) {
    Folder folder;
    // The start of an M4A file, and a WAV cut off inside its header.
    const std::string m4a(
        "\x00\x00\x00\x20"
        "ftypM4A \x00\x00\x02\x00",
        16);
    // The explicit length keeps the zero bytes, at the first of which the string would otherwise
    // end. It counts 8 bytes up to the RIFF size, 8 for "WAVEfmt ", 4 for the chunk size and 2
    // more.
    const std::string cutWav("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00", 22);
    // An OGG Vorbis song cut short in its headers and in its sound.
    std::ifstream whole(LANEFALL_FIXTURES "/tones/audio/clips/tone-a.ogg", std::ios::binary);
    const std::string vorbis((std::istreambuf_iterator<char>(whole)),
                             std::istreambuf_iterator<char>());
    // Stops the test when the fixture is absent or too short: on an empty string size() - 30 and
    // size() - 100 below would wrap round to huge offsets.
    ASSERT_GT(vorbis.size(), 4000u);
    // The same song with one byte of its last page changed.
    std::string flipped = vorbis;
    flipped[flipped.size() - 30] = static_cast<char>(flipped[flipped.size() - 30] ^ 0x10);
    // A WAV header with a sample rate no sound has, and nine channels.
    auto wavHeader = [](std::uint16_t channels, std::uint32_t rate) {
        std::string h = "RIFF";
        auto u32 = [&h](std::uint32_t v) {
            // Low byte first, as RIFF stores numbers: 4036 becomes C4 0F 00 00.
            for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i) & 0xff);
        };
        auto u16 = [&h](std::uint16_t v) {
            h += static_cast<char>(v & 0xff);
            h += static_cast<char>(v >> 8);
        };
        // The RIFF size leaves out the 8 bytes that end with it: 4 for WAVE, 24 for the fmt chunk
        // and 8 for the head of the data chunk make 36, plus 4000 of sound.
        u32(36 + 4000);
        h += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(channels);
        u32(rate);
        u32(rate * channels);
        u16(channels);
        u16(8);
        h += "data";
        u32(4000);
        return h + std::string(4000, '\x80');
    };
    // An MPEG frame's sync bits before bytes that are no MP3.
    std::string junkMp3 = "\xFF\xFB\x90\x64";
    // The remainders stay within 0 to 250, so 0xFF does not occur again and no second sync pattern
    // can appear; i = 1, for example, gives 138.
    for (int i = 0; i < 4000; ++i) junkMp3 += static_cast<char>(i * 7919 % 251);
    const fs::path locked = folder.write("locked.mp3", "ID3");
    ::chmod(locked.c_str(), 0);
    struct Case {
        fs::path file;
        // Only the start of the reason is compared, so "damaged" also accepts a longer text that
        // adds detail.
        std::string reason;
    };
    const Case cases[] = {
        {folder.write("notes.mp3", "these are my notes, not a song"), "not an audio file"},
        {folder.write("empty.flac", ""), "not an audio file (it is empty)"},
        {folder.path / "gone.wav", "cannot be read: no such file"},
        {folder.path, "is a folder, not a file"},
        {folder.write("song.m4a", m4a), "unsupported format"},
        {folder.write("cut.wav", cutWav), "damaged"},
        {folder.write("song.mid", "MThd\x00\x00\x00\x06"), "not an audio file"},
        {locked, "cannot be read: permission denied"},
        {folder.write("cut-head.ogg", vorbis.substr(0, 1000)), "cut short"},
        {folder.write("cut-sound.ogg", vorbis.substr(0, vorbis.size() - 100)), "cut short"},
        {folder.write("flipped.ogg", flipped), "damaged"},
        {LANEFALL_FIXTURES "/songs/no-sound.ogg", "holds no sound"},
        {folder.write("fast.wav", wavHeader(1, 2147483647)), "unsupported format (a sample rate"},
        {folder.write("slow.wav", wavHeader(1, 4000)), "unsupported format (a sample rate"},
        {folder.write("nine.wav", wavHeader(9, 8000)), "unsupported format (9 channels"},
        {folder.write("junk.mp3", junkMp3), "damaged (its sound data cannot be decoded)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        if (c.file == locked) {
            // Root reads any file: the refusal is checked as a player meets it.
            const int found = lanefall::testing::RunUnprivileged(
                [&] {
                    // The outcome comes back as a number: 0 for a refusal with the expected
                    // reason, 1 when the file opened, 2 for a refusal with another reason.
                    try {
                        platform::ClipLibrary::OpenSong(c.file, "x");
                        return 1;
                    } catch (const platform::ClipError& e) {
                        return e.reason().substr(0, c.reason.size()) == c.reason ? 0 : 2;
                    }
                },
                {folder.path});
            EXPECT_EQ(found, 0);
            continue;
        }
        try {
            platform::ClipLibrary::OpenSong(c.file, "x");
            ADD_FAILURE() << "opened";
        } catch (const platform::ClipError& e) {
            EXPECT_EQ(e.reason().substr(0, c.reason.size()), c.reason);
            // The message puts the file's name, without its folder, before the reason, so the one
            // for gone.wav begins "gone.wav: cannot be read: no such file".
            EXPECT_EQ(std::string(e.what()), c.file.filename().string() + ": " + e.reason());
        }
    }
}

// Clicks: short bursts of decaying noise at the given times, in a mono clip.
platform::ClipRef clicks(const std::vector<double>& at, double seconds, int rate = 44100) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * rate));
    // A fixed seed makes the clip the same on each call. The state runs on from one click to the
    // next, so the bursts are not copies of each other.
    std::uint32_t noise = 12345;
    for (double t : at) {
        const auto start = static_cast<std::size_t>(t * rate);
        // A burst lasts at most 800 samples, about 18 ms at 44100 Hz, and is cut off at the clip's
        // end instead of being written past it.
        for (std::size_t i = 0; i < 800 && start + i < pcm.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double v = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) *
                             std::exp(-static_cast<double>(i) / 150.0);
            pcm[start + i] = static_cast<std::int16_t>(20000 * v);
        }
    }
    return std::make_shared<const platform::AudioClip>("clicks", 1, rate, std::move(pcm));
}

TEST(BeatListening, FindsAStraightPulseFromItsFirstSoundOn) {
    // Quiet for 1.3 s, then a click every half second: 120 BPM.
    std::vector<double> at;
    for (double t = 1.3; t < 20; t += 0.5) at.push_back(t);
    platform::ClipRef clip = clicks(at, 21);
    const platform::FoundBeats found = platform::ListenForBeats(*clip, 0.3);
    EXPECT_NEAR(found.bpm, 120, 2.4);
    EXPECT_NEAR(found.firstSound, 1.3, 0.015);
    // 38 clicks fit before 20 s, and 38 * 8 / 10 is 30 in whole numbers, so at least 31 obstacles
    // are needed. The assert also keeps front() from being called on an empty list.
    ASSERT_GT(found.times.size(), at.size() * 8 / 10);
    EXPECT_GE(found.times.front(), found.firstSound);
    for (double t : found.times) {
        // Signed distance to the nearest click. Shifting by half a period keeps early times small
        // and negative: 1.79 gives 0.74, then 0.24 after fmod, then -0.01, not 0.49.
        double off = std::fmod(t - 1.3 + 0.25, 0.5) - 0.25;
        EXPECT_LT(std::abs(off), 0.03) << "an obstacle at " << t << " s hears no click";
    }
}

// A bar of drums: a kick (a falling 60 Hz thump under a click) on every beat, and clicks alone,
// at `clickGain`, at the given fractions of each beat.
platform::ClipRef drums(double bpm, std::vector<double> between, double clickGain, double seconds,
                        int rate = 44100) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * rate));
    std::uint32_t noise = 12345;
    auto add = [&](double t, double gain, bool kick) {
        const auto start = static_cast<std::size_t>(t * rate);
        for (std::size_t i = 0; i < 6000 && start + i < pcm.size(); ++i) {
            const double s = static_cast<double>(i) / rate;
            double v = 0;
            if (i < 800) {
                noise = noise * 1664525u + 1013904223u;
                v += gain * (static_cast<double>(noise >> 16) / 32768.0 - 1.0) *
                     std::exp(-static_cast<double>(i) / 150.0);
            }
            if (kick) v += std::sin(2 * std::numbers::pi * 60 * s) * std::exp(-s / 0.05);
            // Overlapping hits can add up beyond 16 bits, and converting an out-of-range double to
            // an integer is undefined, so the sum is clamped first.
            pcm[start + i] = static_cast<std::int16_t>(
                std::clamp(pcm[start + i] + 12000 * v, -32767.0, 32767.0));
        }
    };
    const double beat = 60 / bpm;
    // The first kick falls at 0.5 s, which the test below uses as its origin. A beat is added only
    // if it fits whole before the clip's end.
    for (double t = 0.5; t + beat < seconds; t += beat) {
        add(t, 1, true);
        for (double f : between) add(t + f * beat, clickGain, false);
    }
    return std::make_shared<const platform::AudioClip>("drums", 1, rate, std::move(pcm));
}

// The beat a listener taps, not the quavers nor the swung off-beats, and on the kicks.
TEST(BeatListening, FindsTheBeatAmongQuaversAndOffBeats) {
    struct Case {
        const char* name;
        double bpm;
        std::vector<double> between;
        double clickGain;
    };
    const Case cases[] = {
        {"a ballad's quavers (a faster pulse, every other one weak)", 80, {0.5}, 0.2},
        {"swung off-beats as loud as the beat", 82, {0.66}, 1.0},
        {"off-beat chords louder than the beat", 104, {0.5}, 2.0},
        {"a fast drummed pulse", 170, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FoundBeats found =
            platform::ListenForBeats(*drums(c.bpm, c.between, c.clickGain, 30), 0.3);
        EXPECT_NEAR(found.bpm, c.bpm, 0.02 * c.bpm);
        const double beat = 60 / c.bpm;
        std::size_t onKick = 0;
        for (double t : found.beats) {
            // At 80 BPM a beat is 0.75 s: a time of 1.24 is 0.01 s before a kick and counts, while
            // the quaver at 0.875 is 0.375 s away and does not.
            const double off = std::fmod(t - 0.5 + beat / 2, beat) - beat / 2;
            if (std::abs(off) < 0.05) ++onKick;
        }
        EXPECT_GE(onKick * 10, found.beats.size() * 9);
        // The check above would pass with no beats at all, so most kicks must be found too: at 80
        // BPM 29.5 / 0.75 gives 39 kicks, for which 32 hits are enough and 31 are not.
        EXPECT_GE(onKick * 10, static_cast<std::size_t>(29.5 / beat) * 8);
    }
}

TEST(BeatListening, KeepsTheLevelsGapAndGivesTheSameMapEachTime) {
    // Sixteenth notes at 120 BPM: far denser than a level lets obstacles come.
    std::vector<double> at;
    for (double t = 0.5; t < 15; t += 0.125) at.push_back(t);
    platform::ClipRef clip = clicks(at, 16);
    const platform::FoundBeats a = platform::ListenForBeats(*clip, 0.45);
    const platform::FoundBeats b = platform::ListenForBeats(*clip, 0.45);
    ASSERT_FALSE(a.times.empty());
    // Neighbours must stand at least 0.45 s apart although the clicks come 0.125 s apart; the 1e-9
    // allows for rounding in the subtraction.
    for (std::size_t i = 1; i < a.times.size(); ++i)
        EXPECT_GE(a.times[i] - a.times[i - 1], 0.45 - 1e-9) << "at " << a.times[i];
    EXPECT_EQ(a.times, b.times);
    EXPECT_EQ(a.bpm, b.bpm);
}

// Without aubio nothing can be heard: that is said as such, not taken for a song with no beat.
TEST(BeatListening, AMissingOnsetLibraryIsSaidNotTakenForSilence) {
    // Asking for a library name that is not installed runs the failing path even on a machine that
    // has aubio. An empty string means that listening is available, as the next two checks expect.
    EXPECT_EQ(platform::BeatListeningProblem("libaubio-not-installed.so.5"),
              "beat listening is not available: libaubio5 is not installed");
    EXPECT_EQ(platform::BeatListeningProblem("libaubio.so.5"), "");
    EXPECT_EQ(platform::BeatListeningProblem(), "");
}

TEST(BeatListening, SilenceGivesNothingAndACancelStopsTheThread) {
    platform::ClipRef silent = clicks({}, 5);
    EXPECT_TRUE(platform::ListenForBeats(*silent, 0.45).times.empty());

    std::vector<double> at;
    for (double t = 0.5; t < 60; t += 0.5) at.push_back(t);
    platform::ClipRef clip = clicks(at, 60);
    {
        platform::BeatListener listener(clip, 0.45);
        // The cancel comes straight after construction, with a minute of sound to hear. A
        // cancelled listener still counts as done, but its result holds no times.
        listener.Cancel();
        listener.Wait();
        EXPECT_TRUE(listener.Done());
        EXPECT_TRUE(listener.Result().times.empty());
    }
    platform::BeatListener listener(clip, 0.45);
    listener.Wait();
    EXPECT_TRUE(listener.Done());
    EXPECT_FLOAT_EQ(listener.Progress(), 1.0f);
    EXPECT_EQ(listener.Result().times, platform::ListenForBeats(*clip, 0.45).times);
}

// The input is times from the start and the output is gaps in milliseconds. Rounding each time
// first gives 200, 401, 601 and 802, whose differences are the expected values and add up to 802.
// Rounding each 200.4 ms gap by itself would give 200 four times and drift 1.6 ms behind by the
// fourth beat.
TEST(BeatListening, DelaysAreRoundedBeatByBeat) {
    EXPECT_EQ(platform::BeatDelays({0.2004, 0.4008, 0.6012, 0.8016}),
              (std::vector<std::int32_t>{200, 201, 200, 201}));
}

}  // namespace
}  // namespace lanefall
