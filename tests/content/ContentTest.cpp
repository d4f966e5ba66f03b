#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/AudioScriptable.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/DetailScriptable.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "midi/BeatMap.hpp"
#include "midi/DelayFile.hpp"
#include "midi/MidiFile.hpp"
#include "midi/TempoMap.hpp"
#include "platform/base/Json.hpp"
#include "sound/Features.hpp"
#include "sound/Loudness.hpp"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;

// The folder the song pipeline writes its MIDI files to, as the entries name it.
constexpr const char* kMidiFolder = "audio/midi";

// A looping song's last beat is its loop point (a tick before its end), as the timer starts
// each pass from its last beat.
bool Loops(const AllAudio& song, const midi::File& file) {
    std::int64_t sum = 0;
    for (std::int32_t d : song.TimeSpawn) sum += d;
    return std::abs(static_cast<double>(sum) - midi::LengthSeconds(file) * 1000) < 2;
}

struct Entry {
    AudioType channel;
    std::string category;
    AllAudio audio;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The committed game data, read as the game reads it.
struct ContentTest : ::testing::Test {
    ContentTest() {
        for (const platform::DataAsset& a : t.engine.assets().LoadAll("data/audio")) {
            AudioScriptable asset = ReadAudioScriptable(*a.json);
            for (const AllAudio& e : asset.SetAudio)
                if (e.Dossier == kMidiFolder)
                    composed.push_back({asset.ThisType, asset.CategorieName, e});
        }
        for (const Entry& e : composed)
            if (e.channel == AudioType::MBG) songs[e.category].push_back(e.audio);
        for (const auto& c : t.engine.assets().Load("scene")["children"])
            if (c["name"] == "Game")
                for (const auto& ref : c["components"]["GameManger"]["AllLevel"])
                    levels.push_back(
                        LevelFromJson(ref, t.engine.assets().Load(ref.get<std::string>())));
    }

    midi::File midiOf(const AllAudio& e) const {
        return midi::ReadFile(root / e.Dossier / (e.NameMidi + ".mid"));
    }

    testing::TestEngine t;
    fs::path root = t.engine.assets().Root();
    std::vector<Entry> composed;
    std::map<std::string, std::vector<AllAudio>> songs;  // category -> songs
    std::vector<LevelScriptable> levels;
};

TEST_F(ContentTest, BeatMapsAreTheNotesOfEachSongsBeatTrack) {
    ASSERT_FALSE(songs.empty());
    for (const Entry& e : composed) {
        SCOPED_TRACE(e.audio.AudioName);
        midi::File file = midiOf(e.audio);
        if (e.channel != AudioType::MBG) {
            EXPECT_TRUE(e.audio.TimeSpawn.empty());
            continue;
        }
        int beat = midi::FindTrack(file, midi::kBeatTrackName);
        ASSERT_GE(beat, 0);
        auto delays = midi::BeatDelays(file, midi::BeatSource::OfTrack(beat));
        EXPECT_EQ(e.audio.TimeSpawn, delays);
        // Every beat is a note the band plays: a looping song's last, its loop point, stands
        // for the downbeat of the next pass.
        std::set<std::uint32_t> played;
        std::uint32_t end = 0;
        for (std::size_t track = 0; track < file.tracks.size(); ++track)
            for (const midi::Event& ev : file.tracks[track].events) {
                end = std::max(end, ev.tick);
                if (static_cast<int>(track) != beat && ev.IsNoteOn()) played.insert(ev.tick);
            }
        for (const midi::Event& ev : file.tracks[static_cast<std::size_t>(beat)].events)
            if (ev.IsNoteOn() && !(Loops(e.audio, file) && ev.tick + 1 == end)) {
                EXPECT_TRUE(played.contains(ev.tick)) << "a beat on no note, tick " << ev.tick;
            }
        fs::path delayFile = root / e.audio.Dossier / (e.audio.NameMidi + ".mid.txt");
        EXPECT_EQ(ParseDelayFile(ReadText(delayFile)), delays);
        // The beat timer runs on the clock, so a song played faster would leave its beats behind.
        EXPECT_EQ(e.audio.Pitch, 1.0f);
        EXPECT_EQ(static_cast<long>(e.audio.BPM), std::lround(midi::TempoMap(file).StartBpm()));
        // A beat at the very start comes before any frame time and is dropped by the rate limit;
        // only a looping song may afford it, as its loop-point beat stands in on later passes.
        if (!Loops(e.audio, file)) {
            EXPECT_GT(delays.front(), 0);
        }
    }
}

// Energy rise at a moment: the sound in the 40 ms after it over the 40 ms before.
double Rise(const std::vector<float>& mono, int rate, double at) {
    auto energy = [&](double from, double to) {
        auto a = static_cast<std::size_t>(std::max(0.0, from * rate));
        auto b = std::min(mono.size(), static_cast<std::size_t>(std::max(0.0, to * rate)));
        double sum = 1e-9;
        for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(mono[i]) * mono[i];
        return sum;
    };
    return 10 * std::log10(energy(at, at + 0.04) / energy(at - 0.04, at));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST_F(ContentTest, ClipsLastAsLongAsTheirMidiAndSoundOnTheBeats) {
    for (const Entry& e : composed) {
        SCOPED_TRACE(e.audio.AudioName);
        platform::ClipRef clip = platform::ClipLibrary::DecodeFile(
            t.engine.assets().PathOf(e.audio.Audio.Ref, ".ogg"), e.audio.AudioName);
        EXPECT_EQ(t.engine.clips().Load(e.audio.Audio.Ref)->length(), clip->length());
        midi::File file = midiOf(e.audio);
        EXPECT_NEAR(clip->length(), midi::LengthSeconds(file), 0.5);
        if (e.channel != AudioType::MBG) continue;
        EXPECT_GE(clip->length(), 80.0f);
        EXPECT_LE(clip->length(), 150.0f);

        // Something starts at nearly every beat, and on the beats more than between them: the
        // obstacles arrive when their notes are heard. A beat may be a lead note over a busy
        // mix, which rises less out of it than a kick does.
        std::vector<float> mono(clip->samples().size() /
                                static_cast<std::size_t>(clip->channels()));
        for (std::size_t i = 0; i < mono.size(); ++i)
            for (int c = 0; c < clip->channels(); ++c)
                mono[i] += clip->samples()[i * static_cast<std::size_t>(clip->channels()) +
                                           static_cast<std::size_t>(c)];
        const double offGrid = 60.0 / e.audio.BPM / 3;  // a triplet away from every straight note
        std::vector<double> on, off;
        double at = 0;
        for (std::int32_t d : e.audio.TimeSpawn) {
            at += d / 1000.0;
            if (at >= clip->length() - 0.002) at -= clip->length();  // a loop point
            on.push_back(Rise(mono, clip->sampleRate(), at));
            off.push_back(Rise(mono, clip->sampleRate(), at + offGrid));
        }
        auto rising = std::count_if(on.begin(), on.end(), [](double r) { return r > 1; });
        EXPECT_GE(static_cast<double>(rising) / static_cast<double>(on.size()), 0.7);
        EXPECT_GT(Median(on) - Median(off), 2.0) << "on " << Median(on) << " off " << Median(off);
    }
}

TEST_F(ContentTest, CategoriesMenusAndSoundsAreComplete) {
    int categories = 0;
    for (const auto& [name, list] : songs)
        if (list.size() >= 3) ++categories;
    EXPECT_GE(categories, 4);
    std::map<std::pair<AudioType, std::string>, int> others;
    for (const Entry& e : composed)
        if (e.channel != AudioType::MBG) ++others[{e.channel, e.category}];
    EXPECT_EQ((others[{AudioType::Menu, "Menu"}]), 2);
    EXPECT_EQ((others[{AudioType::Sound, "Select"}]), 3);
    EXPECT_EQ((others[{AudioType::Sound, "Hit"}]), 4);
}

TEST_F(ContentTest, LevelsAndSongListsNameCatalogueSongs) {
    ASSERT_FALSE(levels.empty());
    // Only the looping mode may play a looping song: elsewhere its loop-point beat would bring
    // an obstacle as the song ends, on no note. And there every song must loop in step.
    auto loopsInStep = [&](const std::string& category, bool looping) {
        for (const AllAudio& song : songs[category])
            EXPECT_EQ(Loops(song, midiOf(song)), looping) << song.AudioName;
    };
    std::map<GameType, std::set<std::int32_t>> numbers;
    for (const LevelScriptable& level : levels) {
        SCOPED_TRACE(level.Name);
        EXPECT_TRUE(numbers[level.ThisType].insert(level.LvlScript).second) << "twice";
        ASSERT_FALSE(level.CategorieName.empty());
        for (const std::string& category : level.CategorieName) {
            EXPECT_TRUE(songs.contains(category)) << category;
            loopsInStep(category, level.ThisType == GameType::Infini);
        }
        // The play screen drops a beat that comes sooner than its rate limit after the one
        // before, and the frame the beat lands on may come a frame late: no beat of a song the
        // level plays may fall inside it. A looping song's first beat follows its last.
        // The tutorial keeps its beats half a second apart at least.
        const double limit =
            std::max(level.LvlScript == -1 ? 500.0 : 0.0, level.MaxFrequence * 1000.0 + 20);
        for (const std::string& category : level.CategorieName)
            for (const AllAudio& song : songs[category]) {
                const bool loops = Loops(song, midiOf(song));
                for (std::size_t i = loops ? 0 : 1; i < song.TimeSpawn.size(); ++i)
                    EXPECT_GE(song.TimeSpawn[i], limit) << song.AudioName << " beat " << i;
            }
    }
    for (GameType mode :
         {GameType::Standard, GameType::GodMode, GameType::BlackWhith, GameType::Infini}) {
        SCOPED_TRACE(std::string(GameTypeName(mode)));
        const std::set<std::int32_t>& table = numbers[mode];
        ASSERT_FALSE(table.empty());
        // Numbered without a gap: a missing number would fall back to another level.
        EXPECT_EQ(*table.begin(), mode == GameType::Standard ? -1 : 0);
        EXPECT_EQ(*table.rbegin() - *table.begin() + 1, static_cast<std::int32_t>(table.size()));

        auto list = t.engine.assets()
                        .Load("data/songlists/" + std::string(GameTypeName(mode)))
                        .get<DetailScriptable>();
        EXPECT_EQ(list.ThisType, mode);
        std::set<std::string> names;
        int unlocked = 0;
        for (const AllDetail& d : list.AllDetail) {
            SCOPED_TRACE(d.AudioName);
            EXPECT_TRUE(names.insert(d.AudioName).second) << "listed twice";
            const auto& category = songs[d.CategorieName];
            EXPECT_TRUE(std::any_of(category.begin(), category.end(),
                                    [&](const AllAudio& a) { return a.AudioName == d.AudioName; }));
            EXPECT_TRUE(table.contains(d.Lvl)) << "level " << d.Lvl;
            loopsInStep(d.CategorieName, mode == GameType::Infini);
            EXPECT_EQ(d.Score, 0);
            EXPECT_FALSE(d.Perfect);
            unlocked += d.UnLock ? 1 : 0;
        }
        EXPECT_GE(unlocked, 1);
        EXPECT_LT(unlocked, static_cast<int>(list.AllDetail.size()));
    }
}

TEST_F(ContentTest, LoopingSongsKeepTheirBeatsInStepOnEveryPass) {
    // The beat timer as the game runs it, at 60 frames a second, over three passes of each
    // song the looping mode plays: every beat falls within a frame or so of its note.
    std::set<std::string> looping;
    for (const LevelScriptable& level : levels)
        if (level.ThisType == GameType::Infini)
            looping.insert(level.CategorieName.begin(), level.CategorieName.end());
    ASSERT_FALSE(looping.empty());
    for (const std::string& category : looping)
        for (const AllAudio& song : songs[category]) {
            SCOPED_TRACE(song.AudioName);
            const double length = midi::LengthSeconds(midiOf(song));
            std::vector<double> expected;
            for (int pass = 0; pass < 3; ++pass) {
                double at = pass * length;
                for (std::int32_t d : song.TimeSpawn) expected.push_back(at += d / 1000.0);
            }
            std::vector<std::uint64_t> frames;
            testing::TestEngine local;
            local.backend.Virtual().SetFrameTime(1.0f / 60);
            auto& timer = local.engine.scene().CreateObject("Midi").AddComponent<MIDIPlayer>();
            timer.EnumLoadSong(
                song.TimeSpawn, [&] { frames.push_back(local.engine.FrameCount()); }, true);
            local.Frames(static_cast<int>(3 * length * 60) + 10);
            timer.StopSong();
            ASSERT_GE(frames.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(static_cast<double>(frames[i]) / 60, expected[i], 2.5 / 60)
                    << "beat " << i << " of " << song.TimeSpawn.size();
        }
}

// A song's sound, measured once for the tests that need it.
struct Measured {
    std::string name, category;
    double seconds, loudness, truePeak, beatsPerSecond;
    double monoLoss;  // dB lost when left and right are summed, as on a phone's one speaker
    sound::Features features;
    std::set<int> band;  // its programs, the drum kit as 128 + its number
};

// The closest two songs of different styles measured before each song had its own arrangement
// (Afterglow and Gravel): no two songs may now sound more alike than they did.
constexpr double kClosestStylesBefore = 4.0;

// The loudness of the mid signal (L + R) / 2 sent to both sides: the same loudness as the stereo
// mix when the sides agree, less when they cancel.
double MonoLoudness(const std::vector<float>& x, int channels, int rate) {
    if (channels != 2) return sound::IntegratedLoudness(x, channels, rate);
    std::vector<float> mono(x.size());
    for (std::size_t i = 0; i + 1 < x.size(); i += 2) mono[i] = mono[i + 1] = (x[i] + x[i + 1]) / 2;
    return sound::IntegratedLoudness(mono, 2, rate);
}

struct SongSoundTest : ContentTest {
    static const std::vector<Measured>& Songs(ContentTest& c) {
        static const std::vector<Measured> measured = [&c] {
            std::vector<Measured> out;
            for (const Entry& e : c.composed) {
                if (e.channel != AudioType::MBG) continue;
                platform::ClipRef clip = platform::ClipLibrary::DecodeFile(
                    c.t.engine.assets().PathOf(e.audio.Audio.Ref, ".ogg"), e.audio.AudioName);
                std::vector<float> x(clip->samples().size());
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] = static_cast<float>(clip->samples()[i]) / 32768.0f;
                const double loudness =
                    sound::IntegratedLoudness(x, clip->channels(), clip->sampleRate());
                Measured m{e.audio.AudioName,
                           e.category,
                           clip->length(),
                           loudness,
                           sound::TruePeak(x, clip->channels()),
                           static_cast<double>(e.audio.TimeSpawn.size()) / clip->length(),
                           loudness - MonoLoudness(x, clip->channels(), clip->sampleRate()),
                           sound::Measure(x, clip->channels(), clip->sampleRate()),
                           {}};
                for (const midi::Track& track : c.midiOf(e.audio).tracks)
                    for (const midi::Event& ev : track.events)
                        if (ev.IsChannel() && (ev.status & 0xF0) == 0xC0)
                            m.band.insert(ev.Channel() == 9 ? 128 + ev.data1 : ev.data1);
                out.push_back(std::move(m));
            }
            return out;
        }();
        return measured;
    }
};

TEST_F(SongSoundTest, SongsAreMasteredToOneLoudnessUnderTheCeiling) {
    const auto& measured = Songs(*this);
    ASSERT_FALSE(measured.empty());
    for (const Measured& m : measured) {
        SCOPED_TRACE(m.name);
        std::printf("%-12s %-12s %5.1f s %6.1f LUFS %5.1f dBTP %4.2f beats/s\n", m.category.c_str(),
                    m.name.c_str(), m.seconds, m.loudness, m.truePeak, m.beatsPerSecond);
        EXPECT_NEAR(m.loudness, -14.0, 1.0);
        EXPECT_LE(m.truePeak, -1.0);
    }
}

TEST_F(SongSoundTest, SongsKeepTheirLoudnessSummedToMono) {
    const auto& measured = Songs(*this);
    ASSERT_FALSE(measured.empty());
    for (const Measured& m : measured) {
        std::printf("%-12s mono loses %4.2f dB\n", m.name.c_str(), m.monoLoss);
        EXPECT_LE(m.monoLoss, 1.5) << m.name;
    }
}

TEST_F(SongSoundTest, NoTwoSongsSoundAlike) {
    const auto& measured = Songs(*this);
    ASSERT_GE(measured.size(), 2u);
    struct Pair {
        double distance = 1e9;
        std::string names;
    } closest, closestStyles;
    std::map<std::string, Pair> withinStyle;
    for (std::size_t i = 0; i < measured.size(); ++i)
        for (std::size_t j = i + 1; j < measured.size(); ++j) {
            const Measured &a = measured[i], &b = measured[j];
            const double d = sound::Distance(a.features, b.features);
            const Pair pair{d, a.name + " - " + b.name};
            if (d < closest.distance) closest = pair;
            Pair& within = a.category == b.category ? withinStyle[a.category] : closestStyles;
            if (d < within.distance) within = pair;
            EXPECT_GE(d, kClosestStylesBefore) << pair.names;
            if (a.category == b.category) {
                EXPECT_NE(a.band, b.band) << pair.names << " have the same instruments";
            }
        }
    std::printf("closest songs %.2f (%s), closest of different categories %.2f (%s)\n",
                closest.distance, closest.names.c_str(), closestStyles.distance,
                closestStyles.names.c_str());
    for (const auto& [category, pair] : withinStyle)
        std::printf("closest %-12s %.2f (%s)\n", category.c_str(), pair.distance,
                    pair.names.c_str());
    for (const Measured& m : measured)
        std::printf("%-12s %s\n", m.name.c_str(), sound::Describe(m.features).c_str());
}

TEST_F(ContentTest, AssetsStayWithinTheirBudget) {
    std::uintmax_t bytes = 0;
    for (const auto& f : fs::recursive_directory_iterator(root))
        if (f.is_regular_file()) bytes += f.file_size();
    EXPECT_LE(bytes, 40'000'000u);
}

}  // namespace
}  // namespace lanefall

namespace lanefall {
namespace {

// The credits name the lanes the levels really have.
TEST(CreditsText, NamesTheLaneCountsOfTheLevels) {
    namespace fs = std::filesystem;
    int fewest = 99, most = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(LANEFALL_ASSETS) / "data/levels")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const platform::Json level = platform::Json::parse(in);
        const int lanes = level.at("InfoLevel").at("NbrSpawner").get<int>();
        fewest = std::min(fewest, lanes);
        most = std::max(most, lanes);
    }
    const char* words[] = {"zero", "one", "two", "three", "four", "five"};
    ASSERT_LE(most, 5);
    const std::string said = fewest == most ? std::string(words[most])
                                            : std::string(words[fewest]) + " to " + words[most];
    std::ifstream in(fs::path(LANEFALL_ASSETS) / "MenuUI/Credits.json");
    const std::string credits((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(credits.find("A rhythm game in " + said + " lanes"), std::string::npos) << said;
}

}  // namespace
}  // namespace lanefall
