// Adjust beats: the player mends a tempo the listener got wrong, hearing clicks on the beats.
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "audio/AudioManager.hpp"
#include "audio/SongMaps.hpp"
#include "core/Manager.hpp"
#include "menus/BonusMenu.hpp"
#include "midi/DelayFile.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/base/Log.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

namespace {

// Beyond these the beats are no tempo a map can be played at.
constexpr double kShortestBeat = 60.0 / 300, kLongestBeat = 60.0 / 30;
// Taps further than this share of a beat from their straight line are no steady tapping.
constexpr double kTapSlack = 0.25;
// An onset this close to a beat is the beat's sound.
constexpr double kOnBeat = 0.05;

// A short knock, full from its first sample so it is heard where the beat is.
platform::ClipRef makeClick() {
    constexpr int kRate = 44100;
    std::vector<std::int16_t> samples(kRate / 40);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = 0.7 * std::exp(-t * 160.0) * std::sin(2 * std::numbers::pi * 2000.0 * t);
        samples[i] = static_cast<std::int16_t>(v * 32767);
    }
    return std::make_shared<platform::AudioClip>("Beat click", 1, kRate, std::move(samples));
}

int bpmOf(const std::vector<double>& beats) {
    const double gap = MedianGap(beats);
    return gap > 0 ? static_cast<int>(std::lround(60 / gap)) : 0;
}

// The loudest onset within kOnBeat of t; 0 when none is.
float strengthNear(const std::vector<platform::Onset>& onsets, double t) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t - kOnBeat,
                               [](const platform::Onset& o, double v) { return o.time < v; });
    float most = 0;
    for (; it != onsets.end() && it->time <= t + kOnBeat; ++it) most = std::max(most, it->strength);
    return most;
}

void quietMenuMusic(bool quiet) {
    if (AudioManager* aud = Manager::Aud()) aud->DuckChannel(AudioType::Menu, quiet ? 0.0f : 1.0f);
}

}  // namespace

void BonusMenu::adjustFromLibrary(std::size_t row) {
    if (listening || !removing.empty() || !adjusting.empty() || row >= shownSongs.size()) return;
    const LibrarySong song = shownSongs[row];
    platform::ClipRef clip = openRowAudio(song);
    if (!clip) return;
    saveClip = std::move(clip);
    songPath.clear();
    adjusting = song.name;
    adjustingTitle = song.title;
    platform::FoundBeats heard;
    if (!song.heard.empty() && SongLibrary::ReadHeard(song.heard, heard)) {
        openAdjust(heard);
        return;
    }
    // Kept before the game kept what it heard, or with the player's own beats: listened to now.
    StartRoutine(listenToSong());
}

void BonusMenu::openAdjust(const platform::FoundBeats& found) {
    if (found.beats.size() < 2) {
        const std::string title = adjustingTitle;
        adjusting.clear();
        refuse(title + ": no beat heard in it");
        return;
    }
    Message->text.clear();
    adjustHeard = found;
    adjustFrom = found.beats;
    adjustBeats = found.beats;
    adjustOctave = 0;
    adjustShiftMs = 0;
    taps.clear();
    clicksPlayed = 0;
    lastHeard_ = 0;
    if (AdjustPanel != nullptr) AdjustPanel->SetActive(true);
    coverMenu(true);
    if (AdjustTitle != nullptr) AdjustTitle->text = "Adjust beats: " + adjustingTitle;
    showAdjust();
    if (!click_) click_ = makeClick();
    clickSource_->SetClip(click_);
    AudioManager* aud = Manager::Aud();
    const float music = aud != nullptr ? aud->ChannelVolume(AudioType::MBG) : 1.0f;
    const float sound = aud != nullptr ? aud->ChannelVolume(AudioType::Sound) : 1.0f;
    // The clicks are the point: heard whenever either channel is up.
    clickSource_->SetVolume(std::max(music, sound));
    songSource_->SetClip(saveClip);
    songSource_->SetVolume(music);
    songSource_->Play();
    quietMenuMusic(true);
}

void BonusMenu::closeAdjust() {
    if (adjusting.empty()) return;
    adjusting.clear();
    taps.clear();
    if (AdjustPanel != nullptr) AdjustPanel->SetActive(false);
    coverMenu(false);
    if (songSource_ != nullptr) songSource_->SetClip(nullptr);
    if (clickSource_ != nullptr) clickSource_->Stop();
    quietMenuMusic(false);
}

void BonusMenu::showAdjust() {
    if (AdjustInfo == nullptr) return;
    std::string info = std::to_string(bpmOf(adjustBeats)) + " BPM";
    if (adjustShiftMs != 0)
        info += std::string(" \u00b7 beats ") + (adjustShiftMs > 0 ? "+" : "\u2212") +
                std::to_string(std::abs(adjustShiftMs)) + " ms";
    if (!taps.empty())
        info += " \u00b7 tap " + std::to_string(taps.size()) + " of " + std::to_string(kTapsToSet);
    AdjustInfo->text = info;
}

void BonusMenu::followClicks() {
    if (songSource_ == nullptr || !songSource_->isPlaying()) return;
    const double now = songSource_->time();
    if (now < lastHeard_) lastHeard_ = 0;  // the song came round again
    // Each click goes with the frame nearest its beat, so it is as often early as late.
    const double half = (now - lastHeard_) / 2;
    auto from = std::upper_bound(adjustBeats.begin(), adjustBeats.end(), lastHeard_ + half);
    auto to = std::upper_bound(adjustBeats.begin(), adjustBeats.end(), now + half);
    if (from != to && lastHeard_ > 0) {
        clickSource_->Play();
        clicksPlayed += static_cast<std::size_t>(to - from);
    }
    lastHeard_ = now;
}

void BonusMenu::adjustDouble() {
    if (adjusting.empty() || MedianGap(adjustBeats) / 2 < kShortestBeat) return;
    ++adjustOctave;
    remakeAdjusted();
}

void BonusMenu::adjustHalve() {
    if (adjusting.empty() || adjustBeats.size() < 4 || MedianGap(adjustBeats) * 2 > kLongestBeat)
        return;
    --adjustOctave;
    remakeAdjusted();
}

void BonusMenu::remakeAdjusted() {
    // From the beats as found each time, so that doubling after halving gives them back.
    std::vector<double> beats = adjustFrom;
    for (int i = 0; i < adjustOctave; ++i) {
        std::vector<double> twice;
        for (std::size_t k = 0; k < beats.size(); ++k) {
            twice.push_back(beats[k]);
            if (k + 1 < beats.size()) twice.push_back((beats[k] + beats[k + 1]) / 2);
        }
        beats = std::move(twice);
    }
    for (int i = 0; i > adjustOctave; --i) {
        // The half that sounds louder: the beats the bar leans on.
        float even = 0, odd = 0;
        for (std::size_t k = 0; k < beats.size(); ++k)
            (k % 2 != 0 ? odd : even) += strengthNear(adjustHeard.onsets, beats[k]);
        std::vector<double> half;
        for (std::size_t k = odd > even ? 1 : 0; k < beats.size(); k += 2) half.push_back(beats[k]);
        beats = std::move(half);
    }
    for (double& b : beats) b += adjustShiftMs / 1000.0;
    // None before the song starts.
    std::erase_if(beats, [](double b) { return b < 0; });
    adjustBeats = std::move(beats);
    taps.clear();
    showAdjust();
}

void BonusMenu::adjustShift(int steps) {
    if (adjusting.empty()) return;
    adjustShiftMs += steps * static_cast<int>(std::lround(kShiftStep * 1000));
    remakeAdjusted();
}

void BonusMenu::adjustTap() {
    if (adjusting.empty() || songSource_ == nullptr || !songSource_->isPlaying()) return;
    const double at = songSource_->time();
    // Space is the Tap button's key too: one press, one tap.
    if (!taps.empty() && at == taps.back()) return;
    if (!taps.empty() && at < taps.back()) taps.clear();  // the song came round again
    taps.push_back(at);
    if (taps.size() < static_cast<std::size_t>(kTapsToSet)) {
        showAdjust();
        return;
    }
    // The straight line through the taps: its slope the beat, its place the phase.
    const auto n = static_cast<double>(taps.size());
    double si = 0, st = 0, sii = 0, sit = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const auto x = static_cast<double>(i);
        si += x;
        st += taps[i];
        sii += x * x;
        sit += x * taps[i];
    }
    const double beat = (n * sit - si * st) / (n * sii - si * si);
    const double first = (st - beat * si) / n;
    bool steady = beat >= kShortestBeat && beat <= kLongestBeat;
    for (std::size_t i = 0; steady && i < taps.size(); ++i)
        steady = std::abs(first + beat * static_cast<double>(i) - taps[i]) <= kTapSlack * beat;
    taps.clear();
    if (!steady) {
        showAdjust();
        if (AdjustInfo != nullptr) AdjustInfo->text += " \u00b7 taps uneven: tap again";
        return;
    }
    double start = first;
    while (start - beat >= std::max(0.0, adjustHeard.firstSound) - 1e-9) start -= beat;
    const double end = saveClip ? saveClip->length() : first;
    std::vector<double> grid;
    for (double t = start; t <= end; t += beat) grid.push_back(t);
    if (grid.size() < 2) return;
    adjustFrom = std::move(grid);
    adjustOctave = 0;
    adjustShiftMs = 0;
    remakeAdjusted();
}

void BonusMenu::adjustKeep() {
    if (adjusting.empty()) return;
    platform::FoundBeats found = adjustHeard;
    found.beats = adjustBeats;
    found.times = adjustBeats;
    const double gap = MedianGap(adjustBeats);
    found.bpm = gap > 0 ? 60 / gap : 0;
    // The player has heard them: no longer in doubt.
    found.tempoStrength = 1;
    const SongMaps maps = MakeSongMaps(found, levelGap(), levelGap(SongLevel::Hard));
    const std::string name = adjusting, title = adjustingTitle;
    if (maps.Normal.empty()) {
        if (AdjustInfo != nullptr) AdjustInfo->text = "No beat falls on a sound: nothing to keep";
        return;
    }
    const std::string bpm = std::to_string(static_cast<int>(std::lround(found.bpm)));
    std::vector<SongFile> files;
    try {
        for (SongLevel level : kSongLevels)
            files.push_back({SongLibrary::MapFile(level),
                             FormatDelayFile(platform::BeatDelays(maps.Of(level)),
                                             std::string(SongLevelName(level)) + " beats of " +
                                                 title + " at " + bpm + " BPM, adjusted")});
    } catch (const DelayFileError& e) {
        if (AdjustInfo != nullptr) AdjustInfo->text = "Cannot keep these beats: " + e.reason();
        return;
    }
    files.push_back({SongLibrary::kHeardFile, SongLibrary::HeardJson(found)});
    closeAdjust();
    if (!SongLibrary(engine().dataFolder(), engine().dataFolderHeldElsewhere())
             .Update(name, files, platform::Json{{"bpm", found.bpm}, {"tempo_strength", 1.0}})) {
        refuse(title + ": its adjusted beats cannot be kept");
        refreshLibrary();
        return;
    }
    engine().log().Info("Beats of " + name + " adjusted: " + bpm + " BPM");
    Message->text = "Beats of " + title + " kept at " + bpm + " BPM";
    refreshLibrary();
}

void BonusMenu::adjustCancel() {
    closeAdjust();
    Message->text.clear();
}

}  // namespace lanefall
