/*
 * Checks how song catalogues become the audio manager's lookup tables. Some tests build catalogue
 * assets in memory and start a manager through the audio rig; others parse JSON text directly, or
 * bring up an engine that reads catalogue files from disk. From there the path is the same in the
 * code under test: assets are grouped by channel, then by category, then by entry name, and stored
 * volumes are applied at start. Settings and assets therefore have to be in place before the
 * manager is initialised. Problems surface in two ways: the JSON reader throws, while the manager
 * logs an error and carries on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GameComponents.hpp"
#include "audio/AudioManager.hpp"
#include "audio/AudioRig.hpp"
#include "audio/AudioScriptable.hpp"
#include "core/Manager.hpp"
#include "platform/Engine.hpp"

namespace lanefall {
namespace {

using platform::Json;
using Names = std::vector<std::string>;

// Spelled exactly as logged, trailing space included, because the tests append the category name
// straight after it.
constexpr const char* kDuplicate = "Two audio with the same name on this Categorie : ";

// Lists the names in stored order. Null, which a lookup of an absent category can give, yields an
// empty list, so a comparison fails with readable output instead of dereferencing null.
Names namesOf(const CategoryAudio* category) {
    Names out;
    if (category != nullptr)
        for (const auto& named : *category) out.push_back(named.first);
    return out;
}

TEST(AudioCatalogue, AssetsOfOneChannelAndCategoryMergeInOrderAndDuplicatesAreLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> assets;  // entry names of MBG assets of category A
        Names expected;
        // One error per entry left out, not per asset or per category.
        std::size_t errors;
    };
    // In the second case the entries arrive as x, y, z, x: the last x is dropped with one error
    // and the order stays x, y, z. The third shows that a repeat inside a single asset is treated
    // the same way.
    const Case cases[] = {
        {"two assets merge", {{"x", "y"}, {"z"}}, {"x", "y", "z"}, 0},
        {"a later asset repeats a name", {{"x", "y"}, {"z", "x"}}, {"x", "y", "z"}, 1},
        {"one asset repeats a name", {{"x", "x", "y"}}, {"x", "y"}, 1},
        {"an empty asset still makes its category", {{}}, {}, 0},
    };
    for (const Case& c : cases) {
        testing::AudioRig r;
        std::vector<AudioScriptable> assets;
        int asset = 0;
        for (const auto& names : c.assets) {
            std::vector<AllAudio> entries;
            for (const auto& n : names) {
                entries.push_back(r.Entry(n));
                // Stamps each entry with its asset's index, so the survivor of a duplicate shows
                // which asset it came from.
                entries.back().Dossier = "asset" + std::to_string(asset);
            }
            assets.push_back(r.Asset(AudioType::MBG, "A", entries));
            ++asset;
        }
        // Other channels and categories stay apart.
        assets.push_back(r.Asset(AudioType::Menu, "A", {r.Entry("w")}));
        // Reuses the name x on purpose: names must be unique only within one category of one
        // channel, so this adds nothing to the expected error count.
        assets.push_back(r.Asset(AudioType::MBG, "B", {r.Entry("x")}));
        r.Init(assets);

        const MusicTargetMap& mbg = r.Channel(AudioType::MBG).MusicTarget;
        EXPECT_EQ(namesOf(mbg.find("A")), c.expected) << c.what;
        EXPECT_EQ(namesOf(mbg.find("B")), Names{"x"}) << c.what;
        EXPECT_EQ(namesOf(r.Channel(AudioType::Menu).MusicTarget.find("A")), Names{"w"}) << c.what;
        EXPECT_TRUE(r.Channel(AudioType::FX).MusicTarget.empty()) << c.what;
        EXPECT_EQ(r.t.log->Count(std::string(kDuplicate) + "A"), c.errors) << c.what;
        // The line above pins the text and category of the duplicate errors; the total shows that
        // nothing else was logged.
        EXPECT_EQ(r.t.log->Errors().size(), c.errors) << c.what;
        // The case with an empty asset has no x to look at.
        if (const CategoryAudio* a = mbg.find("A"); a != nullptr && a->contains("x")) {
            EXPECT_EQ(a->find("x")->Dossier, "asset0") << c.what << ": the first entry wins";
        }
    }
}

// The folder table belongs to the channel, not to a category: x in A and y in B share song.mid,
// and the entry from A, added first, keeps its folder.
TEST(AudioCatalogue, DossierMusiqueKeepsTheFirstFolderOfAMidiName) {
    testing::AudioRig r;
    AllAudio x = r.Entry("x"), y = r.Entry("y"), again = r.Entry("x");
    x.NameMidi = y.NameMidi = "song.mid";
    x.Dossier = "first";
    y.Dossier = "second";
    again.NameMidi = "left-out.mid";  // the duplicate's MIDI name is not added either
    r.Init({r.Asset(AudioType::MBG, "A", {x, again}), r.Asset(AudioType::MBG, "B", {y})});

    const auto& dossier = r.Channel(AudioType::MBG).DossierMusique;
    EXPECT_EQ(dossier.size(), 1u);
    EXPECT_EQ(dossier.at("song.mid"), "first");
    EXPECT_TRUE(r.Channel(AudioType::Menu).DossierMusique.empty());
}

TEST(AudioCatalogue, EachChannelHasItsObjectAndItsStoredVolume) {
    struct Case {
        const char* what;
        std::function<void(platform::SettingsStore&)> store;
        float expected;
    };
    // Volumes are clamped to 0..1, so 3 becomes 1 and -2 becomes 0, while a value that is no
    // usable number falls back to 1. The integer case stores 0 because that differs from the
    // fallback and so proves the value was read.
    const Case cases[] = {
        {"absent", [](auto&) {}, 1.0f},
        {"stored", [](auto& s) { s.SetFloat("Sound", 0.25f); }, 0.25f},
        {"an integer is a number", [](auto& s) { s.SetInt("Sound", 0); }, 0.0f},
        {"above 1", [](auto& s) { s.SetFloat("Sound", 3.0f); }, 1.0f},
        {"below 0", [](auto& s) { s.SetFloat("Sound", -2.0f); }, 0.0f},
        {"not a number", [](auto& s) { s.SetString("Sound", "loud"); }, 1.0f},
        {"NaN", [](auto& s) { s.SetFloat("Sound", std::numeric_limits<float>::quiet_NaN()); },
         1.0f},
    };
    for (const Case& c : cases) {
        testing::AudioRig r;
        // Stored before Init, which is when the channels pick up their volumes.
        c.store(r.t.store);
        // A different value under another key shows that each of the two channels reads its own
        // setting.
        r.t.store.SetFloat("MBG", 0.5f);
        r.Init({});
        EXPECT_EQ(r.Channel(AudioType::Sound).VolumeAudio, c.expected) << c.what;
        EXPECT_EQ(r.Channel(AudioType::MBG).VolumeAudio, 0.5f) << c.what;
    }

    testing::AudioRig r;
    r.Init({});
    Names children;
    for (auto* child : r.host.transform().children())
        children.push_back(child->gameObject().Name());
    EXPECT_EQ(children, (Names{"Midi", "MBG", "Menu", "Sound", "FX", "Other"}));
    for (AudioType type : AllAudioTypes)
        EXPECT_EQ(r.Channel(type).audioParent->transform().parent(), &r.host.transform());
}

// Enums are accepted by name or by number: here the game type is text and the channel is 2, which
// reads as Sound.
TEST(AudioCatalogue, ReadsAnAssetWithEveryField) {
    Json json = Json::parse(R"({
        "ThisGameType": "Infini", "Level": 2, "CategorieName": "Rock", "ThisType": 2,
        "SetAudio": [
          { "AudioName": "riff", "Dossier": "Folder", "Volume": 0.5, "Pitch": 1.25,
            "Audio": "audio/clips/riff", "NameMidi": "riff.mid", "BPM": 128,
            "TimeSpawn": [0, 250, -10] },
          { "AudioName": "solo", "Audio": "audio/clips/solo" } ] })");
    AudioScriptable asset = ReadAudioScriptable(json);
    EXPECT_EQ(asset.ThisGameType, GameType::Infini);
    EXPECT_EQ(asset.Level, 2);
    EXPECT_EQ(asset.CategorieName, "Rock");
    EXPECT_EQ(asset.ThisType, AudioType::Sound);
    ASSERT_EQ(asset.SetAudio.size(), 2u);
    const AllAudio& riff = asset.SetAudio[0];
    EXPECT_EQ(riff.AudioName, "riff");
    EXPECT_EQ(riff.Dossier, "Folder");
    EXPECT_EQ(riff.Volume, 0.5f);
    EXPECT_EQ(riff.Pitch, 1.25f);
    EXPECT_EQ(riff.Audio.Ref, "audio/clips/riff");
    // The clip's name is the last part of its path.
    EXPECT_EQ(riff.Audio.Name(), "riff");
    EXPECT_EQ(riff.NameMidi, "riff.mid");
    EXPECT_EQ(riff.BPM, 128u);
    EXPECT_EQ(riff.TimeSpawn, (std::vector<std::int32_t>{0, 250, -10}));
    // The second entry gives only the two required fields, so it shows the defaults of the
    // optional ones.
    const AllAudio& solo = asset.SetAudio[1];
    EXPECT_EQ(solo.Volume, 1.0f);
    EXPECT_EQ(solo.Pitch, 1.0f);
    EXPECT_TRUE(solo.TimeSpawn.empty());
}

TEST(AudioCatalogue, ABadAssetIsRejectedNamingTheField) {
    // The two fields an entry must have, so that each case built on it fails only for the bad
    // field added after it.
    const std::string entry = R"("AudioName": "a", "Audio": "audio/clips/a")";
    struct Case {
        std::string json;
        std::string message;
    };
    // Messages carry the path to the fault with indexes from 0: in [100, 2.5] the bad delay is
    // TimeSpawn[1]. 3000000000 is whole but exceeds the 32-bit signed maximum of 2147483647, and
    // "clips/" has nothing after its last slash to name a clip.
    const Case cases[] = {
        {"[]", "expected an object"},
        {R"({"ThisType": "MBG", "SetAudio": []})", "'CategorieName' is missing"},
        {R"({"CategorieName": "A", "SetAudio": []})", "'ThisType' is missing"},
        {R"({"CategorieName": "A", "ThisType": "Loud", "SetAudio": []})",
         "ThisType: unknown value 'Loud'"},
        {R"({"CategorieName": "A", "ThisType": 5, "SetAudio": []})", "ThisType: out of range"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": {}})",
         "SetAudio: expected an array of entries"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudoi": []})",
         "unknown field 'SetAudoi'"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": [{"Audio": "x"}]})",
         "SetAudio[0]: 'AudioName' is missing"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": [{)" + entry +
             R"(, "Volume": "loud"}]})",
         "SetAudio[0].Volume: expected a number"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": [{)" + entry +
             R"(, "TimeSpawn": [100, 2.5]}]})",
         "SetAudio[0].TimeSpawn[1]: expected a whole number"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": [{)" + entry +
             R"(, "TimeSpawn": [3000000000]}]})",
         "SetAudio[0].TimeSpawn[0]: out of range"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": [{)" + entry +
             R"(, "BPM": -1}]})",
         "SetAudio[0].BPM: out of range"},
        {R"({"CategorieName": "A", "ThisType": "MBG", "SetAudio": [{"AudioName": "a", "Audio": "clips/"}]})",
         "SetAudio[0].Audio: names no clip"},
    };
    for (const Case& c : cases) {
        try {
            ReadAudioScriptable(Json::parse(c.json));
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::invalid_argument& e) {
            // The whole message is compared, so rewording one in the reader means changing it here
            // too.
            EXPECT_EQ(std::string(e.what()), c.message) << c.json;
        }
    }
}

TEST(AudioCatalogue, AnUnreadableCatalogueIsReportedAndTheOthersLoad) {
    testing::TestEngine t(std::filesystem::path(LANEFALL_FIXTURES) / "tones");
    // Components must be registered before Instantiate, which finds AudioManager by the name in
    // the node.
    RegisterGameComponents(t.engine.templates().Components());
    // The JSON library turns a braced list into an object only when each element is a pair
    // starting with a string. The two paths under AllMF are plain strings, so they stay an array.
    Json node = {
        {"name", "Audio"},
        {"components",
         {{"AudioManager", {{"AllMF", {"data/audio/Songs-Placeholder", "data/audio/No-Such"}}}}}}};
    platform::GameObject& object = t.engine.templates().Instantiate(node, nullptr, "test");
    auto* aud = object.GetComponent<AudioManager>();
    ASSERT_NE(aud, nullptr);
    ASSERT_EQ(aud->AllMF.size(), 1u);
    EXPECT_EQ(aud->AllMF[0].CategorieName, "Placeholder");
    ASSERT_EQ(t.log->Errors().size(), 1u);
    // rfind from position 0 tests for a prefix, leaving the reason after the colon open.
    EXPECT_EQ(t.log->Errors()[0].rfind("Audio catalogue data/audio/No-Such left out: ", 0), 0u)
        << t.log->Errors()[0];
}

// The shipped scene's catalogue: it loads without a word, every entry's clip decodes and
// carries the entry's name, and every song holds its beats.
TEST(AudioCatalogue, TheShippedCatalogueLoadsAndEveryClipDecodes) {
    testing::TestEngine t;
    RegisterGameComponents(t.engine.templates().Components());
    t.engine.LoadScene(t.engine.assets().Load("scene"), "scene.json");
    // Must stop the test here, as the next line dereferences the manager.
    ASSERT_NE(Manager::Aud(), nullptr);
    AudioManager& aud = *Manager::Aud();
    // The streamed part is evaluated only when the check fails, so indexing the first error is
    // fine with an empty list.
    EXPECT_TRUE(t.log->Errors().empty()) << t.log->Errors()[0];
    EXPECT_NE(aud.GetMidi, nullptr);
    EXPECT_FALSE(aud.AllMusics.at(AudioType::MBG).MusicTarget.empty());

    for (const auto& [type, info] : aud.AllMusics) {
        for (const auto& [category, songs] : info.MusicTarget) {
            for (const auto& [name, entry] : songs) {
                platform::ClipRef clip = t.engine.clips().Load(entry.Audio.Ref);
                EXPECT_EQ(clip->name(), name);
                EXPECT_GT(clip->length(), 0.0f) << name;
                if (type != AudioType::MBG) continue;
                // Delays run from one beat to the next, so their sum is the time of the last beat
                // in milliseconds: 500, 250 and 250 put it at 1000, which needs a clip longer than
                // one second.
                long beats = std::accumulate(entry.TimeSpawn.begin(), entry.TimeSpawn.end(), 0L);
                EXPECT_FALSE(entry.TimeSpawn.empty()) << name;
                EXPECT_LT(static_cast<float>(beats), clip->length() * 1000) << name;
            }
        }
    }
}

}  // namespace
}  // namespace lanefall
