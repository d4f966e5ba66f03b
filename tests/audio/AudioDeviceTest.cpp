#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioRig.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/audio/NullAudioDevice.hpp"
#include "platform/scene/Assets.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/sdl/OpenALAudioDevice.hpp"
#include "support/RunCommand.hpp"
#include "support/TestEngine.hpp"
#include "support/Unprivileged.hpp"

namespace lanefall {
namespace {

using platform::AudioSource;

AudioSource& speaker(testing::TestEngine& t) {
    return t.engine.scene().CreateObject("Speaker").AddComponent<AudioSource>(
        t.engine.backend().Audio());
}

// Position is the sum of frame time times pitch: 32 frames at 1.5 give 0.5 * 1.5 = 0.75 s. After
// 43 frames the sum is 1.0078125 s, past the 1 s clip, so a plain source stops and reports 0 while
// a looping one carries the excess over. At pitch 0 the source counts as playing but stays at 0.
TEST(NullAudioDevice, KeepsTimeByFrameTimeAndPitch) {
    struct Case {
        float pitch;
        bool loop;
        int frames;  // of 1/64 s, over a clip of 1 s
        bool playing;
        float time;
    };
    const Case cases[] = {
        {1.0f, false, 32, true, 0.5f},      {1.5f, false, 32, true, 0.75f},
        {1.5f, false, 43, false, 0.0f},      // past the end: stopped
        {1.5f, true, 43, true, 0.0078125f},  // wrapped
        {0.0f, false, 10, true, 0.0f},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps voices and elapsed time from one row out of the next.
        testing::TestEngine t;
        AudioSource& s = speaker(t);
        s.SetClip(testing::Clip("one", 1000));
        s.SetPitch(c.pitch);
        s.SetLoop(c.loop);
        s.Play();
        t.Frames(c.frames, 1.0f / 64);
        EXPECT_EQ(s.isPlaying(), c.playing) << c.pitch << " " << c.loop << " " << c.frames;
        EXPECT_FLOAT_EQ(s.time(), c.time) << c.pitch << " " << c.loop << " " << c.frames;
    }
}

TEST(NullAudioDevice, PauseHoldsEveryVoiceAndDisabledSourcesStaySilent) {
    testing::TestEngine t;
    AudioSource& s = speaker(t);
    s.SetClip(testing::Clip("one", 1000));
    s.Play();
    t.Frames(16, 1.0f / 64);
    t.backend.Audio().Pause();
    // The device is paused but the engine still runs its frames; the position must stay at 16/64 =
    // 0.25 s, and the source still counts as playing.
    t.Frames(16);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(s.time(), 0.25f);
    t.backend.Audio().Resume();
    t.Frames(16);
    EXPECT_FLOAT_EQ(s.time(), 0.5f);

    // Disabling ends the sound at once, and Play on a disabled source does nothing. Enabling it
    // again does not bring the old sound back, so the next check can look at the missing clip
    // alone.
    s.SetEnabled(false);
    EXPECT_FALSE(s.isPlaying());
    s.Play();
    EXPECT_FALSE(s.isPlaying());
    s.SetEnabled(true);
    s.SetClip(nullptr);
    s.Play();
    EXPECT_FALSE(s.isPlaying());

    // Devices take gains in [0, 1] only; a fade may step below 0.
    s.SetVolume(-0.02f);
    EXPECT_EQ(s.volume(), 0.0f);
    s.SetVolume(7);
    EXPECT_EQ(s.volume(), 1.0f);

    // The cast is to a reference, so it throws if the backend ever holds another device, and the
    // test fails there instead of reading a wrong type.
    auto& device = dynamic_cast<platform::NullAudioDevice&>(t.backend.Audio());
    EXPECT_EQ(device.VoiceCount(), 1u);
    // After this call `s` refers to a destroyed component; what follows may ask the device, but
    // not the source.
    t.engine.scene().Destroy(s.gameObject());
    EXPECT_EQ(device.VoiceCount(), 0u);
}

// The process id in the path keeps test programs running side by side apart, but two of these
// alive in one process would share a directory. The "audio" folder exists because clip references
// such as "audio/noise" are looked up below the root.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lanefall-clips-" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path / "audio"); }
    // Runs also when an ASSERT leaves the test early, so the damaged files do not pile up.
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(ClipLibrary, DecodesShortSoundsStreamsSongsAndKeepsThemForTheRun) {
    platform::Assets assets(LANEFALL_ASSETS);
    platform::ClipLibrary clips(assets);
    platform::ClipRef hit = clips.Load("audio/clips/HitA");
    EXPECT_EQ(hit->name(), "HitA");
    EXPECT_FALSE(hit->streamed());
    // Samples are interleaved, one value per channel in each frame, so a stereo clip of 100 frames
    // holds 200 values.
    EXPECT_EQ(static_cast<std::int64_t>(hit->samples().size()), hit->frames() * hit->channels());
    // The second load must return the very same clip object, not an equal copy decoded again.
    EXPECT_EQ(clips.Load("audio/clips/HitA"), hit);

    // A song streams: its length known at once, its sound read block by block, the same
    // samples as a whole decode, and again from the start after a rewind.
    platform::ClipRef song = clips.Load("audio/clips/Daybreak");
    ASSERT_TRUE(song->streamed());
    EXPECT_TRUE(song->samples().empty());
    // Decoding the same file in one go, past the library's choice to stream it, gives the
    // reference the streamed blocks are compared with.
    platform::ClipRef whole =
        platform::ClipLibrary::DecodeFile(assets.PathOf("audio/clips/Daybreak", ".ogg"), "whole");
    EXPECT_EQ(song->frames(), whole->frames());
    EXPECT_EQ(song->length(), whole->length());
    std::unique_ptr<platform::PcmReader> reader = song->OpenReader();
    ASSERT_NE(reader, nullptr);
    const auto channels = static_cast<std::size_t>(song->channels());
    // The reader counts in frames while the buffer counts in samples, hence the factor for the
    // channels.
    std::vector<std::int16_t> block(4096 * channels);
    std::vector<std::int16_t> read;
    // Read returns the frames it delivered, and 0 at the end. The last block is usually short, so
    // just `got * channels` values are taken; the rest of the buffer still holds the block before.
    for (std::size_t got; (got = reader->Read(block.data(), 4096)) > 0;)
        read.insert(read.end(), block.begin(), block.begin() + static_cast<long>(got * channels));
    EXPECT_TRUE(read == whole->samples());
    ASSERT_TRUE(reader->Rewind());
    // Stops the test unless a full block came, because the comparison after it reads as many
    // values from `whole` as the block holds.
    ASSERT_EQ(reader->Read(block.data(), 4096), 4096u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), whole->samples().begin()));

    // A clip made in memory is served under its reference.
    platform::ClipRef made = testing::Clip("made", 10);
    clips.Add("audio/clips/made", made);
    EXPECT_EQ(clips.Load("audio/clips/made"), made);
}

// A song's stream reads over a gap in its data (a lost page: six seconds of noise with one of
// its twelve pages gone) and stops where a chained file changes its rate, which a whole decode
// refuses.
TEST(ClipLibrary, AStreamReadsOverAHoleAndStopsWhereTheRateChanges) {
    // Frame by frame, so that a read starts right at the hole.
    auto readAll = [](const platform::ClipRef& clip, std::size_t blockFrames) {
        std::unique_ptr<platform::PcmReader> reader = clip->OpenReader();
        std::vector<std::int16_t> block(blockFrames * static_cast<std::size_t>(clip->channels()));
        std::int64_t frames = 0;
        if (reader != nullptr)
            for (std::size_t got; (got = reader->Read(block.data(), blockFrames)) > 0;)
                frames += static_cast<std::int64_t>(got);
        return frames;
    };
    const std::filesystem::path songs = std::filesystem::path(LANEFALL_FIXTURES) / "songs";
    platform::ClipRef holed = platform::ClipLibrary::OpenFile(songs / "hole.ogg", "hole");
    ASSERT_TRUE(holed->streamed());
    EXPECT_EQ(holed->sampleRate(), 44100);
    EXPECT_GT(readAll(holed, 1), 44100 * 4) << "the stream ended at the hole";

    platform::ClipRef chained = platform::ClipLibrary::OpenFile(songs / "chained.ogg", "chained");
    ASSERT_TRUE(chained->streamed());
    const std::int64_t first = 44100 * 6;
    EXPECT_GT(chained->frames(), first);  // the header counts both links
    EXPECT_NEAR(static_cast<double>(readAll(chained, 4096)), static_cast<double>(first), 2048);
    EXPECT_THROW(platform::ClipLibrary::DecodeFile(songs / "chained.ogg", "whole"),
                 platform::AssetError);
}

TEST(ClipLibrary, AMissingOrBrokenFileIsAnErrorNamingIt) {
    TempDir dir;
    std::ofstream(dir.path / "audio" / "noise.ogg") << "OggS but not really a vorbis stream";
    std::ofstream(dir.path / "audio" / "empty.ogg");
    // A whole clip cut short inside its headers, and inside its sound.
    std::ifstream whole(LANEFALL_FIXTURES "/tones/audio/clips/tone-a.ogg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)),
                            std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4000u);
    std::ofstream(dir.path / "audio" / "cut-head.ogg", std::ios::binary) << bytes.substr(0, 1000);
    std::ofstream(dir.path / "audio" / "cut-sound.ogg", std::ios::binary)
        << bytes.substr(0, bytes.size() - 100);
    ASSERT_EQ(::mkfifo((dir.path / "audio" / "fifo.ogg").c_str(), 0644), 0);
    std::ofstream(dir.path / "audio" / "locked.ogg") << bytes;
    ::chmod((dir.path / "audio" / "locked.ogg").c_str(), 0);
    platform::Assets assets(dir.path);
    platform::ClipLibrary clips(assets);
    struct Case {
        const char* ref;
        const char* message;
    };
    for (Case c : {Case{"audio/missing", "cannot open clip "},
                   Case{"audio/fifo", "(is a FIFO, not a regular file)"},
                   Case{"audio/locked", "(Permission denied)"},
                   Case{"audio/noise", "does not decode: it is damaged"},
                   Case{"audio/empty", "does not decode"},
                   Case{"audio/cut-head", "does not decode: it is cut short"},
                   Case{"audio/cut-sound", "does not decode: it is cut short"}}) {
        if (c.ref == std::string("audio/locked")) {
            // Root reads any file: the refusal is checked as a player meets it.
            const int found = lanefall::testing::RunUnprivileged(
                [&] {
                    try {
                        clips.Load(c.ref);
                        return 1;
                    } catch (const platform::AssetError& e) {
                        return std::string(e.what()).find(c.message) != std::string::npos ? 0 : 2;
                    }
                },
                {dir.path, dir.path / "audio"});
            EXPECT_EQ(found, 0);
            continue;
        }
        try {
            clips.Load(c.ref);
            ADD_FAILURE() << c.ref << " loaded";
        } catch (const platform::AssetError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_NE(what.find(std::filesystem::path(c.ref).filename().string() + ".ogg"),
                      std::string::npos)
                << what;
        }
    }
}

// The one test on a real device: OpenAL mixes on its own clock, so it waits for it.
TEST(OpenALAudioDevice, PlaysAGeneratedClipAtPitchOneAndAHalf) {
    // Filled by Open with the reason when it returns no device; a machine without sound then skips
    // the test and shows that reason.
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;

    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    constexpr int kRate = 44100;
    // Three seconds of clip last 2 s at pitch 1.5, so the sound is still running at the last
    // reading, 0.9 s after the start.
    std::vector<std::int16_t> tone(3 * kRate);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(
            3000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRate));
    AudioSource& s = speaker(t);
    s.SetClip(std::make_shared<const platform::AudioClip>("tone", 1, kRate, std::move(tone)));
    s.SetPitch(1.5f);
    s.SetVolume(0.2f);
    s.Play();
    ASSERT_TRUE(s.isPlaying());

    // Rate between two readings, so the mixer's start-up and read-ahead cancel out.
    using Clock = std::chrono::steady_clock;
    // Sleeping until a fixed point rather than for a duration keeps delays from adding up. The
    // braces evaluate left to right, so the clock is read just before the position and the two
    // belong together.
    auto read = [&](std::chrono::milliseconds after, Clock::time_point since) {
        std::this_thread::sleep_until(since + after);
        return std::pair{Clock::now(), s.time()};
    };
    Clock::time_point start = Clock::now();
    auto [t1, p1] = read(std::chrono::milliseconds(200), start);
    auto [t2, p2] = read(std::chrono::milliseconds(900), start);
    double wall = std::chrono::duration<double>(t2 - t1).count();
    EXPECT_GT(p2, p1);
    // Divided by the measured time, not by the planned 0.7 s, because a sleep can overrun. At the
    // right pitch 0.7 s of real time moves the position by about 1.05 s.
    EXPECT_NEAR((p2 - p1) / wall, 1.5, 0.25) << "from " << p1 << " to " << p2 << " in " << wall;
    EXPECT_TRUE(s.isPlaying());
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
}

// A playing clip goes back or ahead at once, held in memory or streamed (a reader that cannot
// jump reads its way there), and plays on from there.
TEST(OpenALAudioDevice, SeekGoesToThatSecondAndPlaysOn) {
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;
    struct Ramp final : platform::PcmReader {
        std::int64_t at = 0, frames;
        explicit Ramp(std::int64_t n) : frames(n) {}
        std::size_t Read(std::int16_t* out, std::size_t n) override {
            std::size_t got = 0;
            for (; got < n && at < frames; ++got, ++at)
                out[got] = static_cast<std::int16_t>(at % 1000);
            return got;
        }
        bool Rewind() override {
            at = 0;
            return true;
        }
    };
    constexpr int kRate = 44100;
    constexpr std::int64_t kFrames = 4 * kRate;
    const platform::ClipRef clips[] = {
        std::make_shared<const platform::AudioClip>(
            "held", 1, kRate, std::vector<std::int16_t>(static_cast<std::size_t>(kFrames))),
        std::make_shared<const platform::AudioClip>(
            "streamed", 1, kRate, kFrames, [=] { return std::make_unique<Ramp>(kFrames); }),
    };
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    for (const platform::ClipRef& clip : clips) {
        SCOPED_TRACE(clip->name());
        AudioSource& s = speaker(t);
        s.SetClip(clip);
        s.SetVolume(0.1f);
        s.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(s.Seek(3.0f));
        EXPECT_NEAR(s.time(), 3.0f, 0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(s.isPlaying());
        EXPECT_NEAR(s.time(), 3.3f, 0.15f);
        ASSERT_TRUE(s.Seek(1.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NEAR(s.time(), 1.2f, 0.15f);
        s.Stop();
    }
}

// A song streamed through the device's block queue: it needs several refills, loops without
// stopping by rewinding its reader, and ends on its own when not looping.
TEST(OpenALAudioDevice, StreamsASongThatLoopsAndEnds) {
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;

    // Computes its samples from `at`, so the wave continues smoothly from one block to the next.
    // Half a second of 330 Hz is 165 whole periods, so the loop joins without a jump as well.
    struct Tone final : platform::PcmReader {
        std::int64_t at = 0, frames;
        // Shared with the test because the reader itself belongs to whoever opened it and may be
        // gone when the count is checked.
        std::shared_ptr<int> rewinds;
        Tone(std::int64_t n, std::shared_ptr<int> r) : frames(n), rewinds(std::move(r)) {}
        // Delivers fewer frames than asked at the end and then 0. Asked for 4096 at a time, it
        // gives five full blocks, then 1570, then 0.
        std::size_t Read(std::int16_t* out, std::size_t n) override {
            std::size_t got = 0;
            for (; got < n && at < frames; ++got, ++at)
                out[got] = static_cast<std::int16_t>(
                    2000 * std::sin(2 * std::numbers::pi * 330 * static_cast<double>(at) / 44100));
            return got;
        }
        bool Rewind() override {
            at = 0;
            ++*rewinds;
            return true;
        }
    };
    constexpr std::int64_t kFrames = 22050;  // half a second: four times the queue's blocks
    auto rewinds = std::make_shared<int>(0);
    // The clip gets its length and a function that makes readers, not samples. Each reader starts
    // at frame 0, and all of them count their rewinds in the same integer.
    auto clip = std::make_shared<const platform::AudioClip>(
        "stream", 1, 44100, kFrames, [=] { return std::make_unique<Tone>(kFrames, rewinds); });

    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    AudioSource& s = speaker(t);
    s.SetClip(clip);
    s.SetVolume(0.2f);
    s.SetLoop(true);
    s.Play();
    // No frames are run; the device keeps its own queue filled. 1.2 s is over two lengths of the
    // clip, so the end is passed even if the device starts slowly.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(s.isPlaying());
    EXPECT_GE(*rewinds, 1) << "the loop went on from the reader's start";
    EXPECT_GE(s.time(), 0.f);
    // The position counts within the clip, not over all rounds, so it stays below the 0.5 s
    // length.
    EXPECT_LT(s.time(), 0.5f);

    s.SetLoop(false);
    // The loop is switched off in mid-play. At most the current round and what is already queued
    // remain, well under this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_FALSE(s.isPlaying()) << "a stream that is not looping ends by itself";
}

// A stream whose feeder was held up longer than its queue lasts (a slow disk) runs dry and
// stops; once it is fed again it goes on from there, at the speed of the sound.
TEST(OpenALAudioDevice, AStarvedStreamPlaysOnOnceFedAgain) {
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool open = false;
        void Open() {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    // Holds the feeder at its sixth read, once the song has played a while, until let go.
    struct Tone final : platform::PcmReader {
        std::shared_ptr<Gate> gate;
        int reads = 0;
        std::int64_t at = 0;
        explicit Tone(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
        std::size_t Read(std::int16_t* out, std::size_t n) override {
            if (++reads == 6) {
                std::unique_lock lock(gate->mutex);
                gate->reached = true;
                gate->changed.notify_all();
                gate->changed.wait(lock, [this] { return gate->open; });
            }
            for (std::size_t i = 0; i < n; ++i, ++at)
                out[i] = static_cast<std::int16_t>(
                    2000 * std::sin(2 * std::numbers::pi * 330 * static_cast<double>(at) / 44100));
            return n;
        }
        bool Rewind() override {
            at = 0;
            return true;
        }
    };
    auto gate = std::make_shared<Gate>();
    auto clip = std::make_shared<const platform::AudioClip>(
        "stream", 1, 44100, 44100 * 20, [gate] { return std::make_unique<Tone>(gate); });
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    AudioSource& s = speaker(t);
    // Let go however the test ends, or closing the device waits on the feeder for ever.
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->Open(); }
    } opener{gate};
    s.SetClip(clip);
    s.SetVolume(0.2f);
    s.Play();
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(
            gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->reached; }));
    }
    // The queue holds about 370 ms: this is long enough for it to run dry.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    gate->Open();

    using Clock = std::chrono::steady_clock;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t1 = Clock::now();
    const float p1 = s.time();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto t2 = Clock::now();
    const float p2 = s.time();
    const double wall = std::chrono::duration<double>(t2 - t1).count();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR((p2 - p1) / wall, 1.0, 0.25) << "from " << p1 << " to " << p2 << " in " << wall;
}

// A song streamed while the device is paused (the window away as a game starts) stays at its
// start until the device resumes, then plays from there.
TEST(OpenALAudioDevice, AStreamPlayedWhilePausedStartsAtResume) {
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;
    struct Tone final : platform::PcmReader {
        std::int64_t at = 0;
        std::size_t Read(std::int16_t* out, std::size_t n) override {
            for (std::size_t i = 0; i < n; ++i, ++at)
                out[i] = static_cast<std::int16_t>(
                    2000 * std::sin(2 * std::numbers::pi * 330 * static_cast<double>(at) / 44100));
            return n;
        }
        bool Rewind() override {
            at = 0;
            return true;
        }
    };
    auto clip = std::make_shared<const platform::AudioClip>(
        "stream", 1, 44100, 44100 * 10, [] { return std::make_unique<Tone>(); });
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    AudioSource& s = speaker(t);
    s.SetClip(clip);
    s.SetVolume(0.2f);
    t.backend.Audio().Pause();
    s.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(s.isPlaying());
    EXPECT_LT(s.time(), 0.01f) << "it played while the device was paused";
    t.backend.Audio().Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(s.time(), 0.1f);
}

// A practice song through the device, written to a file by OpenAL Soft's wave writer: it
// lasts 1 / tempo as long, keeps its notes, and its position stays in the clip's seconds.
// OpenAL reads its configuration when it loads, so the playing runs in a child process of this
// test program with the writer configured; the child is this same test, told by the
// environment.
TEST(OpenALAudioDevice, StretchedClipKeepsItsPitchAndReportsClipSeconds) {
    namespace fs = std::filesystem;
    constexpr int kRate = 44100;
    // The variable both marks the child and carries the path where it writes the position it read.
    if (const char* out = std::getenv("LANEFALL_WAVE_CHILD")) {
        std::string why;
        auto device = platform::OpenALAudioDevice::Open(why);
        // An assertion and not a skip: a skipped test would exit with 0, and the parent would take
        // that for success.
        ASSERT_TRUE(device) << why;
        // At tempo 0.75 these 1.5 s of clip last 2 s.
        std::vector<std::int16_t> tone(static_cast<std::size_t>(1.5 * kRate));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t>(
                12000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRate));
        testing::TestEngine t;
        t.backend.SetAudioDevice(std::move(device));
        AudioSource& s = speaker(t);
        s.SetTempo(0.75f);
        s.SetClip(std::make_shared<const platform::AudioClip>("tone", 1, kRate, std::move(tone)));
        s.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::ofstream(out) << s.time();
        // About a second of sound is left; the limit of 40 rounds, 4 s, keeps a sound that does
        // not end from hanging the child.
        for (int i = 0; i < 40 && s.isPlaying(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(s.isPlaying());
        // Without this return the child would run the parent's part and launch a child of its own.
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-wave-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path wav = dir / "out.wav";
    // Mono 16-bit output at `kRate` lets the parser below treat every two bytes as one frame. The
    // file is closed at the end of the statement, before the child reads it.
    std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers=wave\nchannels=mono\n"
                                          "sample-type=int16\nfrequency=44100\n[wave]\nfile="
                                       << wav.string() << "\n";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The assignments in front of the command hold for the child alone. The filter runs this
    // single test, and the redirect puts error output into the text shown on failure.
    auto child = testing::RunCommand(
        "ALSOFT_CONF=" + (dir / "alsoft.conf").string() + " ALSOFT_DRIVERS=wave " +
        "LANEFALL_WAVE_CHILD=" + (dir / "time.txt").string() + " " + self +
        " --gtest_filter=OpenALAudioDevice.StretchedClipKeepsItsPitchAndReportsClipSeconds 2>&1");
    ASSERT_EQ(child.exitCode, 0) << child.output;
    float midway = 0;
    std::ifstream(dir / "time.txt") >> midway;
    EXPECT_NEAR(midway, 0.75, 0.15) << "a second of the stretched clip is 0.75 s of the clip";

    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);
    ASSERT_GT(bytes.size(), 44u);
    std::vector<float> samples;
    // Walks the chunks of the wave file after its 12-byte header: each has a 4-byte id, a 4-byte
    // size and then its data. Searching for "data" avoids relying on a fixed header length.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.data() + at, 4);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (id == "data") {
            // The stated size is limited to the bytes really in the file, then halved to count
            // 16-bit samples.
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            for (std::size_t i = 0; i < n; ++i) {
                std::int16_t v = 0;
                std::memcpy(&v, bytes.data() + at + 8 + 2 * i, 2);
                samples.push_back(static_cast<float>(v) / 32768.0f);
            }
            break;
        }
        // Chunks are padded to an even length, so one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Bounds of the audible part. The tone peaks near 12000 / 32768 = 0.37, far above the 0.05
    // threshold, so silence before and after it is left out.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 0.05f) {
            if (first == 0) first = i;
            last = i;
        }
    ASSERT_GT(last, first);
    // 1.5 s / 0.75 = 2 s.
    EXPECT_NEAR(static_cast<double>(last - first) / kRate, 2.0, 0.1);
    // The strongest frequency in the middle of the sound: 440 Hz, not the 330 of a slower play.
    const std::size_t mid = (first + last) / 2 - 4096;
    double best = 0, bestPower = -1;
    // Correlates the window with a cosine and a sine at each whole frequency. The sum of both
    // squares does not depend on where in its period the wave begins, so the largest one marks the
    // pitch.
    for (double f = 200; f <= 800; f += 1) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < 8192; ++i) {
            re += samples[mid + i] *
                  std::cos(2 * std::numbers::pi * f * static_cast<double>(i) / kRate);
            im += samples[mid + i] *
                  std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / kRate);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    EXPECT_NEAR(best, 440, 3);
}

}  // namespace
}  // namespace lanefall
