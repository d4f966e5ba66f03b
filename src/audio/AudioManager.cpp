#include "audio/AudioManager.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

#include "audio/MIDIPlayer.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"

namespace lanefall {

void AudioManager::Configure(const platform::ComponentConfig& config) {
    config.Read("TimeWaitMidi", TimeWaitMidi);
    if (config.Has("GetMidi")) {
        std::string path;
        config.Read("GetMidi", path);
        GetMidi = config.Node(path).GetComponent<MIDIPlayer>();
        if (GetMidi == nullptr) config.Fail("node '" + path + "' has no MIDIPlayer");
    }
    std::vector<std::string> refs;
    if (config.Read("AllMF", refs)) {
        AllMF.clear();
        for (const std::string& ref : refs) {
            // One bad catalogue leaves its songs out; the others still play.
            try {
                AllMF.push_back(ReadAudioScriptable(config.engine().assets().Load(ref)));
            } catch (const std::exception& e) {
                config.engine().log().Error("Audio catalogue " + ref + " left out: " + e.what());
            }
        }
    }
}

void AudioManager::OnDestroy() {
    life_.reset();
}

void AudioManager::InitializeManager() {
    currCatAllAudio.clear();
    currCatName.clear();
    currCatType_.reset();
    AllMusics.clear();
    ableSource.clear();
    for (AudioType type : AllAudioTypes) {
        AllInfo info;
        info.audioParent =
            &engine().scene().CreateObject(std::string(AudioTypeName(type)), &transform());
        info.MusicTarget = addAllMusic(type, info.DossierMusique);
        // A stored value that is not a number reads as the default.
        float volume = SettingsKeys::ReadVolume(engine().settings(), type);
        info.VolumeAudio = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
        AllMusics.emplace(type, std::move(info));
    }
    // Room for the largest category, so a change of category at a song change allocates
    // nothing.
    std::size_t largest = 0;
    for (const auto& [type, info] : AllMusics)
        for (const auto& category : info.MusicTarget)
            largest = std::max(largest, category.second.size());
    currCatAllAudio.reserve(largest);
    // Every song opened ahead (its header, a fraction of a millisecond), one a frame from the
    // first menus on, so that a song change in play opens no file and allocates nothing, and
    // starting the game does not wait for them.
    toPrefetch_.clear();
    if (auto songs = AllMusics.find(AudioType::MBG); songs != AllMusics.end())
        for (const auto& category : songs->second.MusicTarget)
            for (const auto& entry : category.second)
                toPrefetch_.push_back(&entry.second.Audio.Ref);
    if (GetMidi != nullptr) {
        std::size_t longest = 0;
        for (const auto& [type, info] : AllMusics)
            for (const auto& category : info.MusicTarget)
                for (const auto& entry : category.second)
                    longest = std::max(longest, entry.second.TimeSpawn.size());
        GetMidi->ReserveSpawns(longest);
    }
}

MusicTargetMap AudioManager::addAllMusic(AudioType thisType,
                                         std::unordered_map<std::string, std::string>& setDossier) {
    GarbageManager* pool = Manager::Garbage();
    MusicTargetMap working =
        pool != nullptr
            ? pool->ReInitDict<std::string, CategoryAudio, MusicTargetMap>(typeid(MusicTargetMap))
            : MusicTargetMap{};
    for (const AudioScriptable& asset : AllMF) {
        if (asset.ThisType != thisType) continue;
        if (CategoryAudio* merged = working.find(asset.CategorieName)) {
            addEntries(asset, *merged, setDossier);
            continue;
        }
        CategoryAudio entries = pool != nullptr
                                    ? pool->ReInitDict<std::string, AllAudio, CategoryAudio>(
                                          typeid(std::pair<std::string, AllAudio>))
                                    : CategoryAudio{};
        addEntries(asset, entries, setDossier);
        working.emplace(asset.CategorieName, entries);
        entries.clear();
        if (pool != nullptr) pool->AddGarbageClass(entries);
    }
    MusicTargetMap index = working;
    working.clear();
    if (pool != nullptr) pool->AddGarbageClass(working);
    return index;
}

void AudioManager::addEntries(const AudioScriptable& asset, CategoryAudio& category,
                              std::unordered_map<std::string, std::string>& setDossier) {
    for (const AllAudio& entry : asset.SetAudio) {
        if (category.contains(entry.AudioName)) {
            engine().log().Error("Two audio with the same name on this Categorie : " +
                                 asset.CategorieName);
            continue;
        }
        setDossier.try_emplace(entry.NameMidi, entry.Dossier);
        category.emplace(entry.AudioName, entry);
    }
}

AllInfo* AudioManager::channel(AudioType type) {
    auto it = AllMusics.find(type);
    return it == AllMusics.end() ? nullptr : &it->second;
}

std::string AudioManager::GetRandomMusic(const AudioToken& ThisTok,
                                         const std::vector<std::string>& musicsUsed) {
    AllInfo* info = channel(ThisTok.ThisType);
    if (info == nullptr) return {};
    const CategoryAudio* category = info->MusicTarget.find(ThisTok.CategorieName);
    if (category == nullptr || category->empty()) return {};

    if (currCatName != ThisTok.CategorieName || currCatType_ != ThisTok.ThisType) {
        currCatName = ThisTok.CategorieName;
        currCatType_ = ThisTok.ThisType;
        currCatAllAudio.clear();
        for (const auto& named : *category) currCatAllAudio.push_back(&named.second);
    }

    // The draw is over the category less the names already used (while some are left), and
    // never the song that played last while another can play: OpenAudio would draw again over
    // the whole category, and the song recorded would not be the one heard. Every entry can
    // come up, the last one too. Counted in place rather than copied out, so a song change
    // allocates nothing; names are unique within a category.
    auto used = [&](const AllAudio* entry) {
        return std::find(musicsUsed.begin(), musicsUsed.end(), entry->AudioName) !=
               musicsUsed.end();
    };
    const bool exclude = !musicsUsed.empty() && musicsUsed.size() < currCatAllAudio.size();
    auto drawable = [&](const AllAudio* entry, bool excluding) {
        return (!excluding || !used(entry)) && entry->AudioName != lastNameAud;
    };
    bool excluding = exclude;
    auto countDrawable = [&] {
        return static_cast<int>(
            std::count_if(currCatAllAudio.begin(), currCatAllAudio.end(),
                          [&](const AllAudio* e) { return drawable(e, excluding); }));
    };
    int count = countDrawable();
    if (count == 0) {
        excluding = false;
        count = countDrawable();
    }
    if (count == 0) {
        // A category of that one song.
        for (const AllAudio* entry : currCatAllAudio)
            if (!exclude || !used(entry)) return entry->AudioName;
        return currCatAllAudio.empty() ? std::string() : currCatAllAudio.front()->AudioName;
    }
    int index = engine().random().Range(0, count);
    for (const AllAudio* entry : currCatAllAudio) {
        if (!drawable(entry, excluding)) continue;
        if (index-- == 0) return entry->AudioName;
    }
    return {};
}

void AudioManager::stopMid() {
    midiOwner_.reset();
    if (GetMidi != nullptr) GetMidi->StopSong();
}

}  // namespace lanefall
