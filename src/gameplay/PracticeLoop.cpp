#include "gameplay/PracticeLoop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/draw/UiElements.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall {

namespace {

// The section ends this far before the song at the latest, so the song's own end never comes
// first.
constexpr double kEndMargin = 0.25;

std::string clock(double seconds) {
    const auto whole = static_cast<int>(std::max(seconds, 0.0));
    char line[16];
    std::snprintf(line, sizeof line, "%d:%02d", whole / 60, whole % 60);
    return line;
}

}  // namespace

void PracticeLoop::Configure(const platform::ComponentConfig& config) {
    Bar = &config.RequiredNode("Bar").transform();
    Zone = &config.RequiredElement<platform::Image>("Zone", "image");
    Section = &config.RequiredNode("Section").transform();
    StartMark = &config.RequiredNode("StartMark").transform();
    EndMark = &config.RequiredNode("EndMark").transform();
    if (config.Has("Hint")) Hint = &config.RequiredElement<platform::Text>("Hint", "text");
    if (config.Has("Under")) Under = &config.RequiredNode("Under").transform();
    if (config.Has("PauseHint"))
        PauseHint = &config.RequiredElement<platform::Text>("PauseHint", "text");
    config.Read("leadIn", leadIn);
    config.Read("shortest", shortest);
    if (!(leadIn >= 0) || !(shortest > 0)) config.Fail("leadIn must be 0 or more, shortest more");
}

void PracticeLoop::Reset(bool offered) {
    offered_ = offered;
    song_ = nullptr;
    start_.reset();
    end_.reset();
    dragFrom_.reset();
    jumpPending_ = false;
    repeats_ = 0;
    wasPlaying_ = true;
    gameObject().SetActive(offered);
    if (PauseHint != nullptr) PauseHint->gameObject().SetActive(offered);
    placeHint();
    showHint();
    show();
}

void PracticeLoop::Follow(platform::AudioSource* song, double runAhead, double travel) {
    song_ = song;
    runAhead_ = runAhead;
    travel_ = travel;
}

double PracticeLoop::length() const {
    if (song_ == nullptr || song_->clip() == nullptr) return 0;
    return song_->clip()->length();
}

double PracticeLoop::at(platform::Vector2 point) const {
    const float half = Bar->sizeDelta.x / 2;
    const float x = std::clamp(point.x - (Bar->localPosition.x - half), 0.0f, 2 * half);
    return half > 0 ? static_cast<double>(x / (2 * half)) * length() : 0.0;
}

bool PracticeLoop::onBar(platform::Vector2 point) const {
    const platform::Transform& zone = Zone->gameObject().transform();
    const platform::Vector3 centre = zone.localPosition + transform().localPosition;
    if (std::abs(point.x - centre.x) > zone.sizeDelta.x / 2 ||
        std::abs(point.y - centre.y) > zone.sizeDelta.y / 2)
        return false;
    // A button drawn over the bar (the pause button) keeps its presses.
    return platform::ButtonAt(engine().scene(), point) == nullptr;
}

bool PracticeLoop::Step(bool playing) {
    if (!offered_) return false;
    placeHint();
    if (length() <= 0) return false;
    // A press that paused the game (or went on from the pause panel) was a button's: the panel
    // now over the bar must not take it for a mark.
    const bool pressesHere = wasPlaying_ == playing;
    wasPlaying_ = playing;
    // Before the song starts after its wait, nothing can go back yet.
    playing = playing && song_->isPlaying();
    const platform::Input& input = engine().input();
    const double now = song_->time();
    if (input.GetKeyDown(platform::Key::LeftBracket)) markStart(now);
    if (input.GetKeyDown(platform::Key::RightBracket)) markEnd(now);
    if (input.GetKeyDown(platform::Key::Backspace)) clear();
    for (platform::Vector2 press : input.PointerPresses())
        if (pressesHere && onBar(press)) dragFrom_ = at(press);
    if (dragFrom_)
        for (platform::Vector2 release : input.PointerReleases()) {
            const double from = *dragFrom_, to = at(release);
            dragFrom_.reset();
            if (std::abs(to - from) >= shortest)
                setSection(std::min(from, to), std::max(from, to));
            else
                tap(from);
            break;
        }
    show();
    if (!playing || !Looping()) return false;
    if (!jumpPending_ && now < *end_) return false;
    if (!jumpPending_) ++repeats_;
    jumpPending_ = false;
    rewind();
    return true;
}

bool PracticeLoop::Takes(double due) const {
    if (!Looping()) return true;
    // Where in the song the beat's obstacle reaches its target.
    const double arrives = due - runAhead_ + travel_;
    constexpr double kSlack = 1e-3;  // rounding of the delays' milliseconds
    return arrives >= *start_ - kSlack && arrives < *end_;
}

void PracticeLoop::tap(double seconds) {
    // A first tap starts a section, a second ends it; a tap after a whole one starts anew.
    if (!start_ || end_) {
        clear();
        start_ = seconds;
        showHint();
    } else if (std::abs(seconds - *start_) >= shortest) {
        setSection(std::min(seconds, *start_), std::max(seconds, *start_));
    }
}

void PracticeLoop::markStart(double seconds) {
    start_ = seconds;
    if (end_ && *end_ < seconds + shortest) end_.reset();
    if (end_) jumpPending_ = true;
    showHint();
}

void PracticeLoop::markEnd(double seconds) {
    // From the song's start when no start is marked.
    const double from = start_.value_or(0.0);
    if (seconds < from + shortest) return;
    setSection(from, seconds);
}

void PracticeLoop::setSection(double from, double to) {
    to = std::min(to, length() - kEndMargin);
    if (to - from < shortest) return;
    start_ = from;
    end_ = to;
    jumpPending_ = true;
    showHint();
}

void PracticeLoop::clear() {
    start_.reset();
    end_.reset();
    jumpPending_ = false;
    showHint();
}

void PracticeLoop::rewind() {
    AudioManager* aud = Manager::Aud();
    if (aud == nullptr || song_ == nullptr) return;
    // Early enough that the section's first obstacle sets off from the top after a moment
    // of music.
    const double back = std::max(0.0, *start_ - travel_ - static_cast<double>(leadIn));
    if (!aud->RewindSong(*song_, static_cast<float>(back))) {
        engine().log().Error("The song cannot go back to its section: the loop is cleared");
        clear();
        return;
    }
    if (aud->GetMidi != nullptr) aud->GetMidi->Seek(static_cast<double>(song_->time()) + runAhead_);
}

void PracticeLoop::placeHint() {
    if (Hint == nullptr || Under == nullptr) return;
    // Under the line it hangs from, wherever the display's layout put that, as tall as its
    // text.
    platform::Transform& hint = Hint->gameObject().transform();
    const float height = Hint->fontSize * 1.4f;
    hint.localPosition.x = Under->localPosition.x;
    hint.localPosition.y = Under->localPosition.y - Under->sizeDelta.y / 2 - 8 - height / 2;
    hint.sizeDelta = {Under->sizeDelta.x, height};
}

void PracticeLoop::show() {
    const double total = length();
    std::optional<double> from = start_, to = end_;
    // A drag in progress shows the section it would make.
    if (dragFrom_) {
        from = dragFrom_;
        if (auto pointer = engine().input().PointerPosition()) to = at(*pointer);
        if (to && *to < *from) std::swap(*from, *to);
    }
    auto xOf = [&](double seconds) {
        const double share = total > 0 ? std::clamp(seconds / total, 0.0, 1.0) : 0.0;
        return Bar->localPosition.x - Bar->sizeDelta.x / 2 +
               static_cast<float>(share) * Bar->sizeDelta.x;
    };
    auto place = [&](platform::Transform* mark, std::optional<double> seconds) {
        mark->gameObject().SetActive(seconds.has_value());
        if (seconds) {
            mark->localPosition.x = xOf(*seconds);
            mark->localPosition.y = Bar->localPosition.y;
        }
    };
    place(StartMark, from);
    place(EndMark, to);
    Section->gameObject().SetActive(from && to);
    if (from && to) {
        const float left = xOf(*from), right = xOf(*to);
        Section->localPosition.x = (left + right) / 2;
        Section->localPosition.y = Bar->localPosition.y;
        Section->sizeDelta.x = right - left;
    }
}

void PracticeLoop::showHint() {
    if (Hint == nullptr) return;
    if (Looping())
        Hint->text =
            "Looping " + clock(*start_) + "\u2013" + clock(*end_) + " \u00b7 Backspace clears";
    else if (start_)
        Hint->text = "Loop from " + clock(*start_) + " \u00b7 ] or the bar ends it";
    else
        Hint->text = "Loop: drag on the bar, or [ and ]";
}

}  // namespace lanefall
