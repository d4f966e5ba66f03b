#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioRig.hpp"
#include "platform/Assets.hpp"
#include "platform/AudioSource.hpp"
#include "platform/ClipLibrary.hpp"
#include "platform/GameObject.hpp"
#include "platform/headless/NullAudioDevice.hpp"
#include "platform/sdl/OpenALAudioDevice.hpp"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

using platform::AudioSource;

AudioSource& speaker(testing::TestEngine& t) {
    return t.engine.scene().CreateObject("Speaker").AddComponent<AudioSource>();
}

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
    t.Frames(16);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(s.time(), 0.25f);
    t.backend.Audio().Resume();
    t.Frames(16);
    EXPECT_FLOAT_EQ(s.time(), 0.5f);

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

    auto& device = dynamic_cast<platform::NullAudioDevice&>(t.backend.Audio());
    EXPECT_EQ(device.VoiceCount(), 1u);
    t.engine.scene().Destroy(s.gameObject());
    EXPECT_EQ(device.VoiceCount(), 0u);
}

struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lanefall-clips-" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path / "audio"); }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(ClipLibrary, DecodesShortSoundsStreamsSongsAndKeepsThemForTheRun) {
    platform::Assets assets(LANEFALL_ASSETS);
    platform::ClipLibrary clips(assets);
    platform::ClipRef hit = clips.Load("audio/clips/HitA");
    EXPECT_EQ(hit->name(), "HitA");
    EXPECT_FALSE(hit->streamed());
    EXPECT_EQ(static_cast<std::int64_t>(hit->samples().size()), hit->frames() * hit->channels());
    EXPECT_EQ(clips.Load("audio/clips/HitA"), hit);

    // A song streams: its length known at once, its sound read block by block, the same
    // samples as a whole decode, and again from the start after a rewind.
    platform::ClipRef song = clips.Load("audio/clips/Daybreak");
    ASSERT_TRUE(song->streamed());
    EXPECT_TRUE(song->samples().empty());
    platform::ClipRef whole =
        platform::ClipLibrary::DecodeFile(assets.PathOf("audio/clips/Daybreak", ".ogg"), "whole");
    EXPECT_EQ(song->frames(), whole->frames());
    EXPECT_EQ(song->length(), whole->length());
    std::unique_ptr<platform::PcmReader> reader = song->OpenReader();
    ASSERT_NE(reader, nullptr);
    const auto channels = static_cast<std::size_t>(song->channels());
    std::vector<std::int16_t> block(4096 * channels);
    std::vector<std::int16_t> read;
    for (std::size_t got; (got = reader->Read(block.data(), 4096)) > 0;)
        read.insert(read.end(), block.begin(), block.begin() + static_cast<long>(got * channels));
    EXPECT_TRUE(read == whole->samples());
    ASSERT_TRUE(reader->Rewind());
    ASSERT_EQ(reader->Read(block.data(), 4096), 4096u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), whole->samples().begin()));

    // A clip made in memory is served under its reference.
    platform::ClipRef made = testing::Clip("made", 10);
    clips.Add("audio/clips/made", made);
    EXPECT_EQ(clips.Load("audio/clips/made"), made);
}

TEST(ClipLibrary, AMissingOrBrokenFileIsAnErrorNamingIt) {
    TempDir dir;
    std::ofstream(dir.path / "audio" / "noise.ogg") << "OggS but not really a vorbis stream";
    std::ofstream(dir.path / "audio" / "empty.ogg");
    platform::Assets assets(dir.path);
    platform::ClipLibrary clips(assets);
    struct Case {
        const char* ref;
        const char* message;
    };
    for (Case c :
         {Case{"audio/missing", "cannot open clip "}, Case{"audio/noise", "does not decode"},
          Case{"audio/empty", "does not decode"}}) {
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
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;

    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    constexpr int kRate = 44100;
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
    auto read = [&](std::chrono::milliseconds after, Clock::time_point since) {
        std::this_thread::sleep_until(since + after);
        return std::pair{Clock::now(), s.time()};
    };
    Clock::time_point start = Clock::now();
    auto [t1, p1] = read(std::chrono::milliseconds(200), start);
    auto [t2, p2] = read(std::chrono::milliseconds(900), start);
    double wall = std::chrono::duration<double>(t2 - t1).count();
    EXPECT_GT(p2, p1);
    EXPECT_NEAR((p2 - p1) / wall, 1.5, 0.25) << "from " << p1 << " to " << p2 << " in " << wall;
    EXPECT_TRUE(s.isPlaying());
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
}

// A song streamed through the device's block queue: it needs several refills, loops without
// stopping by rewinding its reader, and ends on its own when not looping.
TEST(OpenALAudioDevice, StreamsASongThatLoopsAndEnds) {
    std::string why;
    auto device = platform::OpenALAudioDevice::Open(why);
    if (!device) GTEST_SKIP() << "no OpenAL device opens on this machine: " << why;

    struct Tone final : platform::PcmReader {
        std::int64_t at = 0, frames;
        std::shared_ptr<int> rewinds;
        Tone(std::int64_t n, std::shared_ptr<int> r) : frames(n), rewinds(std::move(r)) {}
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
    auto clip = std::make_shared<const platform::AudioClip>(
        "stream", 1, 44100, kFrames,
        [=] { return std::make_unique<Tone>(kFrames, rewinds); });

    testing::TestEngine t;
    t.backend.SetAudioDevice(std::move(device));
    AudioSource& s = speaker(t);
    s.SetClip(clip);
    s.SetVolume(0.2f);
    s.SetLoop(true);
    s.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(s.isPlaying());
    EXPECT_GE(*rewinds, 1) << "the loop went on from the reader's start";
    EXPECT_GE(s.time(), 0.f);
    EXPECT_LT(s.time(), 0.5f);

    s.SetLoop(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_FALSE(s.isPlaying()) << "a stream that is not looping ends by itself";
}

}  // namespace
}  // namespace lanefall
