/*
 * Plays a short window of the song a list row stands for, and lowers the menu channel meanwhile.
 * Step is the driver: it tracks the pointed song, counts the dwell time, and calls start once that
 * is long enough. start loads the clip, picks the stretch with BusiestStart and wraps it with
 * Window, whose WindowReader cuts and fades the samples as they are read. song_ is set only while
 * a preview runs, and both ways out of it, the natural end and Stop, undo the ducking.
 */
#include "menus/SongPreview.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "audio/AudioManager.hpp"
#include "audio/AudioScriptable.hpp"
#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

namespace {

using platform::ClipRef;
using platform::PcmReader;

// Frames [from, from + length) of another reader, with a linear fade at each end. The first
// read seeks to the window (on whichever thread reads), or reads its way there.
class WindowReader final : public PcmReader {
  public:
    // Fades are at least one frame long, because Read divides by them.
    WindowReader(std::unique_ptr<PcmReader> source, int channels, std::int64_t from,
                 std::int64_t length, std::int64_t fadeIn, std::int64_t fadeOut)
        : source_(std::move(source)),
          channels_(static_cast<std::size_t>(channels)),
          from_(from),
          length_(length),
          fadeIn_(std::max<std::int64_t>(fadeIn, 1)),
          fadeOut_(std::max<std::int64_t>(fadeOut, 1)) {}

    std::size_t Read(std::int16_t* out, std::size_t frames) override {
        if (source_ == nullptr) return 0;
        if (!skipped_) {
            // Set before the seek, since the nested Read must find it set and go straight to
            // copying.
            skipped_ = true;
            // A stream seeks straight there; a reader that cannot is read up to it.
            if (from_ == 0 || source_->Seek(from_)) return Read(out, frames);
            std::vector<std::int16_t> scratch(4096 * channels_);
            for (std::int64_t left = from_; left > 0;) {
                const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, 4096));
                const std::size_t got = source_->Read(scratch.data(), want);
                if (got == 0) return 0;
                left -= static_cast<std::int64_t>(got);
            }
        }
        // at_ counts frames from the window's start, so room shrinks to 0 at its end and the
        // reader then returns 0.
        const auto room = static_cast<std::size_t>(std::max<std::int64_t>(length_ - at_, 0));
        const std::size_t got = source_->Read(out, std::min(frames, room));
        for (std::size_t f = 0; f < got; ++f, ++at_) {
            const double in = static_cast<double>(at_) / static_cast<double>(fadeIn_);
            const double outFade =
                static_cast<double>(length_ - at_) / static_cast<double>(fadeOut_);
            // The lower of the two ramps wins, which also covers windows too short for both. With
            // a length of 1000, a fade in of 100 and a fade out of 200, frame 50 gets 0.5 and so
            // does frame 900.
            const double gain = std::clamp(std::min(in, outFade), 0.0, 1.0);
            if (gain >= 1) continue;
            for (std::size_t c = 0; c < channels_; ++c) {
                std::int16_t& s = out[f * channels_ + c];
                s = static_cast<std::int16_t>(std::lround(s * gain));
            }
        }
        return got;
    }

    bool Rewind() override {
        if (source_ == nullptr || !source_->Rewind()) return false;
        // The next Read must seek to the window again, as the source is back at its own start.
        skipped_ = false;
        at_ = 0;
        return true;
    }

  private:
    std::unique_ptr<PcmReader> source_;
    std::size_t channels_;
    std::int64_t from_, length_, fadeIn_, fadeOut_;
    std::int64_t at_ = 0;
    bool skipped_ = false;
};

}  // namespace

SongPreview::SongPreview(platform::GameObject& host)
    : engine_(host.engine()),
      source_(&host.AddComponent<platform::AudioSource>(host.engine().backend().Audio())) {
    // Without a loop the source stops by itself, which is how Step notices the end.
    source_->SetLoop(false);
}

// Tries a window starting at each beat, pulled back to fit the song. Gaps of 1000, 4000, 500 and
// 500 ms put beats at 1, 5, 5.5 and 6 s; with a length of 2 in a 10 s song, the window at 5 holds
// three and wins. No beats gives 0.
double SongPreview::BusiestStart(const std::vector<std::int32_t>& delays, double songSeconds,
                                 double length) {
    std::vector<double> beats;
    double t = 0;
    for (std::int32_t d : delays) beats.push_back(t += d / 1000.0);
    const double latest = std::max(0.0, songSeconds - length);
    double best = 0;
    std::size_t most = 0;
    for (std::size_t i = 0, j = 0; i < beats.size(); ++i) {
        const double from = std::min(beats[i], latest);
        while (j < beats.size() && beats[j] < from + length) ++j;
        // Looked up and not taken as i, because a start pulled back to latest can take in beats
        // before this one.
        const std::size_t first = static_cast<std::size_t>(
            std::lower_bound(beats.begin(), beats.end(), from) - beats.begin());
        const std::size_t count = j > first ? j - first : 0;
        if (count > most) {
            most = count;
            best = from;
        }
    }
    return best;
}

ClipRef SongPreview::Window(ClipRef song, double from, double length) {
    if (song == nullptr || song->channels() <= 0 || song->sampleRate() <= 0) return nullptr;
    const double rate = song->sampleRate();
    // Clamped to the clip, so a window near the end comes out shorter: 12 seconds from 170 in a
    // 180 second song leaves 10.
    const auto first = std::clamp<std::int64_t>(std::llround(from * rate), 0, song->frames());
    const auto frames = std::min<std::int64_t>(std::llround(length * rate), song->frames() - first);
    const auto fadeIn = std::llround(kFadeInSeconds * rate);
    const auto fadeOut = std::llround(kFadeOutSeconds * rate);
    const int channels = song->channels();
    return std::make_shared<const platform::AudioClip>(
        song->name() + " preview", channels, song->sampleRate(), frames,
        [song, channels, first, frames, fadeIn, fadeOut]() -> std::unique_ptr<PcmReader> {
            // The lambda holds its own copy of song, so readers opened later still have a clip to
            // read from.
            return std::make_unique<WindowReader>(song->OpenReader(), channels, first, frames,
                                                  fadeIn, fadeOut);
        });
}

bool SongPreview::Playing() const {
    return song_ != nullptr && source_->isPlaying();
}

void SongPreview::Step(float deltaTime, const AllAudio* song, bool allowed) {
    if (!allowed) song = nullptr;
    if (song != pointed_) {
        // Songs are told apart by address and no copy is made, so the entry must stay in place
        // while it is pointed at.
        pointed_ = song;
        dwell_ = 0;
        if (song_ != nullptr) Stop();
    }
    if (song_ != nullptr) {
        // Played to its end: the music comes back, and the row does not start it again.
        if (!source_->isPlaying()) {
            duck(false);
            song_ = nullptr;
            // Far enough below zero that frame times will not bring it up to kDwellSeconds;
            // pointing at another song, or at none, sets it back to 0.
            dwell_ = -1e9f;
        }
        return;
    }
    if (pointed_ == nullptr) return;
    dwell_ += deltaTime;
    if (dwell_ >= kDwellSeconds) start(*pointed_);
}

void SongPreview::start(const AllAudio& song) {
    dwell_ = -1e9f;  // one try per visit of the row
    ClipRef clip;
    // A failed load leaves song_ null and the menu music at its volume, and the lowered dwell_
    // keeps it from being retried each frame.
    try {
        clip = engine_.clips().Load(song.Audio.Ref);
    } catch (const std::exception& e) {
        engine_.log().Error("No preview of " + song.AudioName + ": " + e.what());
        return;
    }
    const double from = BusiestStart(song.TimeSpawn, clip->length(), kPreviewSeconds);
    ClipRef window = Window(clip, from, kPreviewSeconds);
    if (window == nullptr) return;
    float volume = song.Volume;
    if (AudioManager* audio = Manager::Aud()) volume *= audio->ChannelVolume(AudioType::MBG);
    source_->SetClip(std::move(window));
    source_->SetVolume(volume);
    source_->SetPitch(1);
    source_->SetTempo(1);
    source_->Play();
    song_ = &song;
    duck(true);
}

// Leaves pointed_ and dwell_ alone, so a preview stopped from outside does not start again on the
// same row.
void SongPreview::Stop() {
    source_->Stop();
    source_->SetClip(nullptr);
    song_ = nullptr;
    duck(false);
}

void SongPreview::duck(bool down) {
    // The channel is told only when the state changes, so repeated calls are harmless.
    if (ducked_ == down) return;
    ducked_ = down;
    if (AudioManager* audio = Manager::Aud())
        audio->DuckChannel(AudioType::Menu, down ? kDuck : 1.0f);
}

}  // namespace lanefall
