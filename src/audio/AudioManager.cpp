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
        for (const auto& named : *category) currCatAllAudio.push_back(named.second);
    }

    std::vector<AllAudio> remaining;
    const std::vector<AllAudio>* draw = &currCatAllAudio;
    if (!musicsUsed.empty() && musicsUsed.size() < currCatAllAudio.size()) {
        GarbageManager* pool = Manager::Garbage();
        remaining = pool != nullptr ? pool->ReInitList<AllAudio>(typeid(AllAudio), currCatAllAudio)
                                    : currCatAllAudio;
        for (const std::string& used : musicsUsed) {
            auto last = std::find_if(remaining.rbegin(), remaining.rend(),
                                     [&](const AllAudio& a) { return a.AudioName == used; });
            if (last != remaining.rend()) remaining.erase(std::next(last).base());
        }
        draw = &remaining;
    }
    // Never the song that played last while another can play: OpenAudio would draw again
    // over the whole category, and the song recorded would not be the one heard.
    std::vector<const AllAudio*> pick;
    for (const AllAudio& a : *draw)
        if (a.AudioName != lastNameAud) pick.push_back(&a);
    if (pick.empty())
        for (const AllAudio& a : currCatAllAudio)
            if (a.AudioName != lastNameAud) pick.push_back(&a);
    if (pick.empty()) return draw->front().AudioName;  // a category of that one song
    // Every entry can come up, the last one too.
    const int index = engine().random().Range(0, static_cast<int>(pick.size()));
    return pick[static_cast<std::size_t>(index)]->AudioName;
}

void AudioManager::stopMid() {
    midiOwner_.reset();
    if (GetMidi != nullptr) GetMidi->StopSong();
}

}  // namespace lanefall
