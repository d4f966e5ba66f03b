#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Backend.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

namespace {

using platform::AudioSource;
using platform::CancellationSource;
using platform::Delay;

// Seconds to whole milliseconds, truncated; nothing to wait for a bad or negative value.
int toMilliseconds(float seconds) {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!(seconds > 0)) return 0;
    float ms = seconds * 1000.0f;
    // INT_MAX rounds up to 2147483648 as a float, so every value below this test fits an int and
    // the cast cannot overflow.
    if (ms >= static_cast<float>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

// Not yet ended on its own nor claimed by a close: whoever cancels it now owns its source.
bool isLive(const sourceInfo& record) {
    return !record.CancelToke ||
           (!record.CancelToke->IsCancellationRequested() && !record.CancelToke->IsReleased());
}

// Sources are reused, so the token is what identifies a play: two records with the same source but
// different tokens are different plays. Sources are compared only when neither record has a token.
bool sameRecord(const sourceInfo& a, const sourceInfo& b) {
    if (a.CancelToke && b.CancelToke) return *a.CancelToke == *b.CancelToke;
    return !a.CancelToke && !b.CancelToke && a.ThisAudio == b.ThisAudio;
}

bool playsClip(const AudioSource& source, std::string_view clipName) {
    return source.IsEnabled() && source.clip() != nullptr && source.clip()->name() == clipName;
}

}  // namespace

// A record that is no longer listed is no error: a close may have erased it before the waiting
// coroutine gets here.
void AudioManager::removeRecord(std::vector<sourceInfo>& list, const sourceInfo& record) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const sourceInfo& r) { return sameRecord(r, record); });
    if (it != list.end()) list.erase(it);
}

AudioSource* AudioManager::getAudioSource(AllInfo& thisInfo) {
    if (ableSource.empty())
        return &thisInfo.audioParent->AddComponent<AudioSource>(engine().backend().Audio());
    AudioSource* source = ableSource.back().ThisAudio;
    ableSource.pop_back();
    source->SetEnabled(true);
    return source;
}

void AudioManager::poolSource(const sourceInfo& record) {
    AudioSource* source = record.ThisAudio;
    source->SetClip(nullptr);
    source->SetEnabled(false);
    // A source listed twice in the pool would be handed to two songs at once.
    bool pooled = std::any_of(ableSource.begin(), ableSource.end(),
                              [&](const sourceInfo& r) { return r.ThisAudio == source; });
    if (!pooled) ableSource.push_back(record);
}

// Leaves MusicRunning alone: taking the record off the list is up to the caller.
void AudioManager::retireSource(const sourceInfo& record) {
    if (!record.ForceDest) {
        poolSource(record);
        return;
    }
    // A scene object's components cannot be taken off one by one: a forced source is emptied,
    // disabled and left out of every list, so nothing reaches it again.
    record.ThisAudio->SetClip(nullptr);
    record.ThisAudio->SetEnabled(false);
}

AudioSource* AudioManager::OpenAudio(AudioToken ThisTok, bool useMidi, bool useLastName) {
    AllInfo* info = channel(ThisTok.ThisType);
    if (info == nullptr) return nullptr;
    const CategoryAudio* category = info->MusicTarget.find(ThisTok.CategorieName);
    if (category == nullptr) return nullptr;

    std::string name;
    if (useLastName) {
        name = lastNameAud;
    } else if (!ThisTok.ThisName.empty()) {
        // A song named by the caller plays as named, however often: the game records its
        // score under that name. Only a draw avoids the song heard last.
        name = ThisTok.ThisName;
    } else {
        if (category->empty()) return nullptr;
        const int count = static_cast<int>(category->size());
        auto drawName = [&] {
            return (category->begin() + engine().random().Range(0, count))->first;
        };
        name = drawName();
        while (name == lastNameAud && count > 1) name = drawName();
    }
    lastNameAud = name;
    const AllAudio* entry = category->find(name);
    if (entry == nullptr) return nullptr;

    platform::ClipRef clip;
    try {
        clip = engine().clips().Load(entry->Audio.Ref);
    } catch (const std::exception& e) {
        engine().log().Error("Cannot play " + entry->AudioName + ": " + e.what());
        return nullptr;
    }

    if (ThisTok.AudioAct != AudioAction::Nothing) {
        const std::vector<sourceInfo> running = info->MusicRunning;
        for (const sourceInfo& record : running) {
            if (!playsClip(*record.ThisAudio, entry->Audio.Name())) continue;
            if (ThisTok.AudioAct == AudioAction::PlayIfEmpty) return nullptr;
            CloseThisAudio(ThisTok.ThisType, ThisTok.CategorieName, entry->AudioName);
        }
    }
    return playOn(*info, std::move(ThisTok), std::move(clip), entry->Volume, entry->Pitch,
                  useMidi ? &entry->TimeSpawn : nullptr);
}

AudioSource* AudioManager::OpenClip(AudioToken ThisTok, platform::ClipRef clip,
                                    const std::vector<std::int32_t>& timeSpawn) {
    AllInfo* info = channel(ThisTok.ThisType);
    if (info == nullptr || clip == nullptr) return nullptr;
    if (ThisTok.AudioAct != AudioAction::Nothing) {
        const std::vector<sourceInfo> running = info->MusicRunning;
        for (const sourceInfo& record : running) {
            // Compares the clip itself rather than its name, as a clip passed in need not belong
            // to the catalogue.
            if (record.ThisAudio->clip() != clip || !record.ThisAudio->IsEnabled()) continue;
            if (ThisTok.AudioAct == AudioAction::PlayIfEmpty) return nullptr;
            closeRunning(*info, record.ThisAudio);
        }
    }
    // waitEndAudio reads the delays after a wait, when the caller's vector may be gone, so the
    // pointer goes to a member instead.
    clipSpawn_ = timeSpawn;
    return playOn(*info, std::move(ThisTok), std::move(clip), 1, 1, &clipSpawn_);
}

AudioSource* AudioManager::playOn(AllInfo& info, AudioToken ThisTok, platform::ClipRef clip,
                                  float volume, float pitch,
                                  const std::vector<std::int32_t>* timeSpawn) {
    AudioSource* source = getAudioSource(info);
    source->SetVolume(volume * info.VolumeAudio);
    source->SetPitch(pitch);
    source->SetTempo(ThisTok.Tempo);
    // Read before the clip is moved into the source on the next line.
    const float length = clip->length();
    source->SetClip(std::move(clip));
    source->SetLoop(ThisTok.LoopAudio);
    source->SetEnabled(true);

    // The record keeps the entry's own volume apart from the channel's, so SetChannelVolume can
    // work out the product again: 0.5 on a channel at 0.8 plays at 0.4, and at 0.2 once the
    // channel drops to 0.4.
    sourceInfo record{CancellationSource{}, source, ThisTok.OnThisPos != nullptr, volume};
    info.MusicRunning.push_back(record);
    if (timeSpawn)
        waitEndAudio(ThisTok.WaitStart, length, ThisTok.ThisType, record, timeSpawn,
                     std::move(ThisTok.ThisAct), std::move(ThisTok.MidiActSpawn), ThisTok.LoopAudio,
                     life_);
    else
        waitMusique(length, ThisTok.LoopAudio, ThisTok.ThisType, record, life_);
    return source;
}

// Starts the clip and the spawn timer as two separate waits, both counted from the opening of the
// song: the clip after startDelay, the timer after TimeWaitMidi milliseconds. Only a song that
// does not loop passes endAct on. timeSpawn must stay valid until the second wait is over.
platform::Task<> AudioManager::waitEndAudio(float startDelay, float clipLength,
                                            AudioType channelType, sourceInfo record,
                                            const std::vector<std::int32_t>* timeSpawn,
                                            std::function<void()> endAct,
                                            std::function<void()> spawnAct, bool loop, Life life) {
    if (loop)
        waitPlayLoop(record, startDelay, life);
    else
        waitingAudio(startDelay, clipLength, channelType, record, std::move(endAct), life);

    // Bound to the play: a song closed before this wait ends starts no spawn timer.
    bool waited = false;
    const double due = songTime() + std::max(TimeWaitMidi, 0) * 0.001;
    try {
        co_await songDelay(std::max(TimeWaitMidi, 0), record.CancelToke->Token());
        waited = true;
    } catch (const std::exception&) {
    }
    if (!waited || life.expired() || !isLive(record)) co_return;
    // Marks this play as the one the spawn timer belongs to; waitingAudio compares against it
    // before stopping the timer.
    midiOwner_ = record.CancelToke;
    // The timer counts from when it was due, not from the frame that noticed.
    const auto late = static_cast<float>(std::max(0.0, songTime() - due));
    if (GetMidi != nullptr) GetMidi->EnumLoadSong(*timeSpawn, std::move(spawnAct), loop, late);
}

platform::Task<> AudioManager::waitingAudio(float startDelay, float clipLength,
                                            AudioType channelType, sourceInfo record,
                                            std::function<void()> endAct, Life life) {
    bool ended = false;
    const double due = songTime() + toMilliseconds(startDelay) * 0.001;
    const int wait = earlyStart(startDelay);
    // Played early, it ends that much later after its play.
    const int early = std::max(0, toMilliseconds(startDelay) - wait);
    try {
        co_await songDelay(wait, record.CancelToke->Token());
        if (!life.expired()) {
            record.ThisAudio->Play();
            followSong(*record.ThisAudio, due);
            const int length = toMilliseconds(clipLength);
            co_await songDelay(length > INT_MAX - early ? INT_MAX : length + early,
                               record.CancelToke->Token());
            ended = true;
        }
    } catch (const std::exception&) {
        // Closed: the source is left to whoever closed it.
    }
    if (life.expired()) co_return;
    if (ended) retireSource(record);
    record.CancelToke->Release();

    if (AllInfo* info = channel(channelType)) removeRecord(info->MusicRunning, record);
    if (!endAct) co_return;
    // Leave alone a timer that a newer song has started meanwhile.
    if (!midiOwner_ || *midiOwner_ == *record.CancelToke) stopMid();
    try {
        endAct();
    } catch (const std::exception& e) {
        engine().log().Error(std::string("Audio end callback failed: ") + e.what());
    } catch (...) {
        engine().log().Error("Audio end callback failed");
    }
}

platform::Task<> AudioManager::waitPlayLoop(sourceInfo record, float startDelay, Life life) {
    // Bound to the play: a song closed during its start delay never starts.
    const double due = songTime() + toMilliseconds(startDelay) * 0.001;
    try {
        co_await songDelay(earlyStart(startDelay), record.CancelToke->Token());
    } catch (const std::exception&) {
        co_return;
    }
    if (life.expired() || !isLive(record)) co_return;
    record.ThisAudio->Play();
    followSong(*record.ThisAudio, due);
}

float AudioManager::audioOffset() {
    return static_cast<float>(SettingsKeys::ReadAudioOffset(engine().settings())) * 0.001f;
}

int AudioManager::earlyStart(float startDelay) {
    // Played that much before it is due, the song is heard when it is due: game time need not
    // wait for the sound at the start.
    const double early = engine().SoundDelay(audioOffset());
    return std::max(0, toMilliseconds(startDelay) - static_cast<int>(std::lround(early * 1000)));
}

void AudioManager::followSong(const AudioSource& source, double due) {
    engine().FollowSong(source, audioOffset(), songTime() - due);
}

platform::Task<> AudioManager::waitMusique(float clipLength, bool loop, AudioType channelType,
                                           sourceInfo record, Life life) {
    record.ThisAudio->Play();
    if (loop) co_return;
    try {
        co_await Delay(engine().scheduler(), toMilliseconds(clipLength),
                       record.CancelToke->Token());
    } catch (const std::exception&) {
        co_return;  // closed: the closing operation handles the source
    }
    if (life.expired()) co_return;
    record.CancelToke->Release();
    if (AllInfo* info = channel(channelType)) removeRecord(info->MusicRunning, record);
    retireSource(record);
}

void AudioManager::LaunchAudio(platform::ClipRef thisClip, AudioType type, bool loop,
                               float volume) {
    AllInfo* info = channel(type);
    if (info == nullptr || thisClip == nullptr) return;
    const float length = thisClip->length();
    AudioSource* source = getAudioSource(*info);
    source->SetTempo(1);
    source->SetClip(std::move(thisClip));
    source->SetVolume(volume * info->VolumeAudio);
    source->SetLoop(loop);
    sourceInfo record{CancellationSource{}, source, false, volume};
    info->MusicRunning.push_back(record);
    waitMusique(length, loop, type, record, life_);
}

// thisName serves both as the key in the category and as the name of the playing clip, so a source
// is found only where the two agree. The first enabled match in list order wins.
AudioSource* AudioManager::GetSource(AudioType thisType, std::string_view categorieName,
                                     std::string_view thisName) {
    AllInfo* info = channel(thisType);
    if (info == nullptr) return nullptr;
    const CategoryAudio* category = info->MusicTarget.find(categorieName);
    if (category == nullptr || !category->contains(thisName)) return nullptr;
    for (const sourceInfo& record : info->MusicRunning)
        if (playsClip(*record.ThisAudio, thisName)) return record.ThisAudio;
    return nullptr;
}

void AudioManager::CloseThisAudio(AudioType thisType, std::string_view categorieName,
                                  std::string_view thisName) {
    AudioSource* source = GetSource(thisType, categorieName, thisName);
    if (source == nullptr) return;
    closeRunning(*channel(thisType), source);
}

void AudioManager::closeRunning(AllInfo& info, AudioSource* source) {
    // A fading close lists the records it has already given back until it ends; the source
    // may be playing again under a newer record of the same channel, which is the one to close.
    auto it = std::find_if(info.MusicRunning.begin(), info.MusicRunning.end(),
                           [&](const sourceInfo& r) { return r.ThisAudio == source && isLive(r); });
    if (it == info.MusicRunning.end())
        it = std::find_if(info.MusicRunning.begin(), info.MusicRunning.end(),
                          [&](const sourceInfo& r) { return r.ThisAudio == source; });
    if (it == info.MusicRunning.end()) return;
    // Copied out because erasing invalidates the iterator.
    sourceInfo record = *it;
    info.MusicRunning.erase(it);
    // Has to be read before Cancel, after which isLive is false for this record whoever closed it.
    bool ours = isLive(record);
    if (record.CancelToke) {
        record.CancelToke->Cancel();
        record.CancelToke->Release();
    }
    // A channel close already fading this source gives it back when it is silent.
    if (!ours) return;
    retireSource(sourceInfo{std::nullopt, source, record.ForceDest});
}

void AudioManager::CloseAudio(AudioType thisType, float speed, bool withDelay) {
    closeAudio(thisType, speed, withDelay, life_);
}

platform::Task<> AudioManager::closeAudio(AudioType thisType, float speed, bool withDelay,
                                          Life life) {
    AllInfo* info = channel(thisType);
    if (info == nullptr) co_return;
    std::vector<sourceInfo> snapshot = info->MusicRunning;
    // A speed that never brings the volume down would fade for ever: cut at once instead.
    const bool fade = withDelay && std::isfinite(speed) && speed > 0;
    for (sourceInfo& record : snapshot) {
        // Ended on its own, or another close has it: its source may already play elsewhere.
        if (!isLive(record)) continue;
        if (record.CancelToke) record.CancelToke->Cancel();
        AudioSource* source = record.ThisAudio;
        if (fade) {
            float value = source->volume();
            while (value > 0) {
                co_await Delay(engine().scheduler(), 15);
                if (life.expired()) co_return;
                value -= speed * 0.015f;
                source->SetVolume(value);
            }
        }
        poolSource(record);
    }
    // Songs opened while this close went on stay: only the snapshot leaves the list.
    info = channel(thisType);
    for (const sourceInfo& record : snapshot) removeRecord(info->MusicRunning, record);
}

void AudioManager::CloseAllAudio() {
    // With withDelay false the speed has no effect and every channel is cut at once.
    for (AudioType type : AllAudioTypes) CloseAudio(type, 1.5f, false);
}

platform::Task<> AudioManager::songDelay(int milliseconds, platform::CancellationToken cancel) {
    double seen = pausedTime_;
    co_await Delay(engine().scheduler(), milliseconds, cancel);
    // The sound stood still while paused, so its end and beats come that much later.
    for (;;) {
        if (songsPaused_) {
            co_await Delay(engine().scheduler(), 1, cancel);
            continue;
        }
        const double owed = pausedTime_ - seen;
        if (owed <= 0) break;
        seen = pausedTime_;
        co_await Delay(engine().scheduler(), std::max(1, toMilliseconds(static_cast<float>(owed))),
                       cancel);
    }
}

void AudioManager::SetChannelVolume(AudioType type, float volume) {
    AllInfo* info = channel(type);
    if (info == nullptr) return;
    // A value that is not finite becomes full volume, because clamp would let NaN through to the
    // settings and the sources.
    info->VolumeAudio = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    SettingsKeys::WriteVolume(engine().settings(), type, info->VolumeAudio);
    for (const sourceInfo& record : info->MusicRunning)
        record.ThisAudio->SetVolume(record.OwnVolume * info->VolumeAudio);
}

float AudioManager::ChannelVolume(AudioType type) {
    AllInfo* info = channel(type);
    return info != nullptr ? info->VolumeAudio : SettingsKeys::DefaultVolume;
}

void AudioManager::DuckChannel(AudioType type, float share) {
    AllInfo* info = channel(type);
    if (info == nullptr) return;
    for (const sourceInfo& record : info->MusicRunning)
        if (record.ThisAudio != nullptr)
            record.ThisAudio->SetVolume(record.OwnVolume * info->VolumeAudio * share);
}

bool AudioManager::RewindSong(AudioSource& source, float seconds) {
    const float before = source.time();
    if (!source.isPlaying() || !source.Seek(seconds)) return false;
    // The time played again is owed to the song's waits, as time paused is.
    pausedTime_ += std::max(0.0, static_cast<double>(before) - source.time());
    if (engine().FollowedSong() == &source)
        engine().FollowSong(source, audioOffset(),
                            source.time() - engine().SoundDelay(audioOffset()));
    return true;
}

// Stands still during a pause, because OnUpdate adds the paused frames to pausedTime_. A due time
// worked out before a pause therefore still holds after it.
double AudioManager::songTime() const {
    return engine().Time() - pausedTime_;
}

void AudioManager::PauseSongs(bool pause) {
    songsPaused_ = pause;
    platform::AudioDevice& device = engine().backend().Audio();
    if (pause)
        device.Pause();
    else
        device.Resume();
}

void AudioManager::OnUpdate() {
    // One clip per update spreads the loading over frames. It comes before the pause check, so it
    // goes on while songs are paused.
    if (!toPrefetch_.empty()) {
        engine().clips().Prefetch(*toPrefetch_.back());
        toPrefetch_.pop_back();
    }
    if (!songsPaused_) return;
    pausedTime_ += engine().DeltaTime();
    // The window coming back resumes the device; a paused game keeps it held.
    platform::AudioDevice& device = engine().backend().Audio();
    if (!device.IsPaused()) device.Pause();
}

}  // namespace lanefall
