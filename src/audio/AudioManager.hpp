#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/AudioScriptable.hpp"
#include "audio/AudioToken.hpp"
#include "audio/OrderedMap.hpp"
#include "core/AudioType.hpp"
#include "core/ManagerParent.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/time/Cancellation.hpp"
#include "platform/time/Task.hpp"

namespace lanefall {

class MIDIPlayer;

namespace platform {
class AudioSource;
class GameObject;
}  // namespace platform

// One running or pooled audio source.
struct sourceInfo {
    // Cancels the waits of this play of the source.
    std::optional<platform::CancellationSource> CancelToke;
    platform::AudioSource* ThisAudio = nullptr;
    // Destroy the source instead of pooling it when its song ends or it is closed by name.
    bool ForceDest = false;
    // Its volume before the channel's: a channel's volume changed live applies to it.
    float OwnVolume = 1;
};

// A category's entries by name, in authored order.
using CategoryAudio = OrderedMap<AllAudio>;
// A channel's index: category → entries.
using MusicTargetMap = OrderedMap<CategoryAudio>;

// Channel record: one per AudioType.
struct AllInfo {
    MusicTargetMap MusicTarget;
    // NameMidi → Dossier of every entry of the channel; the first entry wins.
    std::unordered_map<std::string, std::string> DossierMusique;
    // The channel's running sources, in the order they were opened.
    std::vector<sourceInfo> MusicRunning;
    platform::GameObject* audioParent = nullptr;
    float VolumeAudio = 1;
};

// The audio catalogue and playback. Every play runs on a source taken from a pool shared by
// all channels (created when the pool is empty), driven by a small task that starts it, waits
// for its end and gives it back.
class AudioManager : public ManagerParent {
  public:
    void Configure(const platform::ComponentConfig& config) override;
    void OnDestroy() override;

    MIDIPlayer* GetMidi = nullptr;
    std::vector<AudioScriptable> AllMF;
    std::int32_t TimeWaitMidi = 0;
    std::map<AudioType, AllInfo> AllMusics;
    // Idle sources, taken from the end.
    std::vector<sourceInfo> ableSource;
    // The entries of the category GetRandomMusic used last; they point into the index, which
    // is built once.
    std::vector<const AllAudio*> currCatAllAudio;
    std::string currCatName;
    // The delays of the song OpenClip opened last (the game replays one imported song, so a
    // later open refills them with the same delays).
    std::vector<std::int32_t> clipSpawn_;
    // The entry OpenAudio chose last, on any channel.
    std::string lastNameAud;

    // Opens a catalogue entry; with useMidi the clip starts after the token's WaitStart, the
    // spawn timer after TimeWaitMidi ms, and at its end the timer stops and ThisAct is called.
    // Returns the source that will play it, or null when nothing is played.
    platform::AudioSource* OpenAudio(AudioToken ThisTok, bool useMidi, bool useLastName);
    // Opens a song that is no catalogue entry (one the player imported) as OpenAudio does with
    // useMidi: the clip at full volume and pitch after WaitStart, the spawn timer on timeSpawn.
    // Returns null, playing nothing, without a clip or a channel.
    platform::AudioSource* OpenClip(AudioToken ThisTok, platform::ClipRef clip,
                                    const std::vector<std::int32_t>& timeSpawn);
    // Plays a clip handed over directly (menu music, select and hit sounds) on a channel, at
    // the channel's volume; the source keeps the pitch of its last use.
    void LaunchAudio(platform::ClipRef thisClip, AudioType type, bool loop, float volume);
    // The first running, enabled source of the channel playing the entry's clip, or null.
    platform::AudioSource* GetSource(AudioType thisType, std::string_view categorieName,
                                     std::string_view thisName);
    // Closes the first running copy of the entry at once.
    void CloseThisAudio(AudioType thisType, std::string_view categorieName,
                        std::string_view thisName);
    // Closes every source of a channel, fading at speed volume units per second when withDelay
    // (one source after the other, in 15 ms steps); goes on after it returns.
    void CloseAudio(AudioType thisType, float speed, bool withDelay);
    // Cuts every source of every channel at once.
    void CloseAllAudio();
    // Sets a channel's volume, 0 to 1, stores it, and applies it to what the channel plays.
    void SetChannelVolume(AudioType type, float volume);
    float ChannelVolume(AudioType type);
    // Plays what the channel plays at this share of its volume (0 silences it, 1 restores it)
    // without storing anything: a menu that needs quiet ducks the menu music under it.
    void DuckChannel(AudioType type, float share);
    // Holds the sound and the songs' timing (their start, their end, the spawn timer's start)
    // while the game is paused; the time paused is added to every wait of a song.
    void PauseSongs(bool pause);
    bool SongsPaused() const { return songsPaused_; }
    // Takes a playing song back to `seconds` into its clip (a practice section again): its end
    // and every wait of it come that much later, and game time follows it from there. False,
    // nothing changed, when its source cannot go there.
    bool RewindSong(platform::AudioSource& source, float seconds);
    void OnUpdate() override;
    // A random entry name of the token's category avoiding musicsUsed while other entries
    // remain, or empty when the category is unknown or empty.
    std::string GetRandomMusic(const AudioToken& ThisTok,
                               const std::vector<std::string>& musicsUsed);
    // Stops the beat spawn timer.
    void stopMid();

  protected:
    void InitializeManager() override;

  private:
    using Life = std::weak_ptr<const char>;

    MusicTargetMap addAllMusic(AudioType thisType,
                               std::unordered_map<std::string, std::string>& setDossier);
    void addEntries(const AudioScriptable& asset, CategoryAudio& category,
                    std::unordered_map<std::string, std::string>& setDossier);
    AllInfo* channel(AudioType type);

    platform::AudioSource* getAudioSource(AllInfo& thisInfo);
    // Plays the clip on a source of the channel; with timeSpawn as a song with spawning. The
    // delays are read when the spawn timer starts: they must outlive the wait (the catalogue's
    // entries and clipSpawn_ do, as long as the manager does).
    platform::AudioSource* playOn(AllInfo& info, AudioToken ThisTok, platform::ClipRef clip,
                                  float volume, float pitch,
                                  const std::vector<std::int32_t>* timeSpawn);
    // Closes the running play of that source at once.
    void closeRunning(AllInfo& info, platform::AudioSource* source);
    // Empties and disables the record's source and puts it in the pool (once).
    void poolSource(const sourceInfo& record);
    // The end of a play on its own or by name: destroyed when forced, pooled otherwise.
    void retireSource(const sourceInfo& record);
    // Game time follows a song with spawning while it plays, from when its play was due.
    void followSong(const platform::AudioSource& source, double due);
    // The player's audio offset in seconds.
    float audioOffset();
    // Milliseconds to wait of a start delay before playing, so that the song is heard when
    // the delay ends.
    int earlyStart(float startDelay);
    static void removeRecord(std::vector<sourceInfo>& list, const sourceInfo& record);

    platform::Task<> waitEndAudio(float startDelay, float clipLength, AudioType channelType,
                                  sourceInfo record, const std::vector<std::int32_t>* timeSpawn,
                                  std::function<void()> endAct, std::function<void()> spawnAct,
                                  bool loop, Life life);
    platform::Task<> waitingAudio(float startDelay, float clipLength, AudioType channelType,
                                  sourceInfo record, std::function<void()> endAct, Life life);
    platform::Task<> waitPlayLoop(sourceInfo record, float startDelay, Life life);
    platform::Task<> waitMusique(float clipLength, bool loop, AudioType channelType,
                                 sourceInfo record, Life life);
    platform::Task<> closeAudio(AudioType thisType, float speed, bool withDelay, Life life);

    // Tasks hold a weak view of this; once it expires they touch nothing.
    std::shared_ptr<const char> life_ = std::make_shared<const char>('\0');
    // A song's wait of that long, lengthened by the time paused meanwhile.
    platform::Task<> songDelay(int milliseconds, platform::CancellationToken cancel);
    bool songsPaused_ = false;
    double pausedTime_ = 0;                       // seconds paused, all told
    std::vector<const std::string*> toPrefetch_;  // songs still to open, into the catalogue
    // Game time less the time paused: when a song's moments are due.
    double songTime() const;
    // GetRandomMusic's cache is also keyed by channel: one category name may exist on two.
    std::optional<AudioType> currCatType_;
    // The play whose spawn timer runs, so the late ending of a closed song does not stop the
    // timer of the song that replaced it.
    std::optional<platform::CancellationSource> midiOwner_;
};

}  // namespace lanefall
