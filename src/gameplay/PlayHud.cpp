/*
 * Writes the score, hit words, song and level into labels that Configure binds; it must run first,
 * since the other methods use most of those pointers unchecked. Hit words and the level banner
 * share one scheme: showing one pops its label and starts a countdown, and OnUpdate hides the
 * label when the time runs out.
 */
#include "gameplay/PlayHud.hpp"

#include <algorithm>
#include <cstdio>

#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"
#include "platform/Json.hpp"
#include "platform/Slider.hpp"
#include "platform/Templates.hpp"
#include "platform/Text.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

// Written in place: the labels keep their storage, so a hit allocates nothing.
void print(platform::Text* label, const char* format, int value) {
    if (label == nullptr) return;
    // 47 characters and a terminator, matching the room Configure reserves; snprintf cuts off
    // anything longer.
    char line[48];
    std::snprintf(line, sizeof line, format, value);
    label->text.assign(line);
}

void print(platform::Text* label, const char* words) {
    if (label != nullptr) label->text.assign(words);
}

}  // namespace

void PlayHud::Configure(const platform::ComponentConfig& config) {
    Score = &config.RequiredElement<platform::Text>("Score", "text");
    Combo = &config.RequiredElement<platform::Text>("Combo", "text");
    Judgement = &config.RequiredElement<platform::Text>("Judgement", "text");
    Title = &config.RequiredElement<platform::Text>("Title", "text");
    Level = &config.RequiredElement<platform::Text>("Level", "text");
    Banner = &config.RequiredElement<platform::Text>("Banner", "text");
    Progress = &config.RequiredElement<platform::Slider>("Progress", "slider");
    config.Read("JudgementColor", JudgementColor);
    // ShowJudgement indexes this list with points clamped to 0 to 3, so a shorter one would be
    // read past its end.
    if (JudgementColor.size() != 4) config.Fail("JudgementColor needs four colours, 0 to 3 points");
    config.Read("judgementTime", judgementTime);
    config.Read("bannerTime", bannerTime);
    // Room for the longest line once, not at a hit.
    for (platform::Text* label : {Score, Combo, Judgement, Level, Banner}) label->text.reserve(47);
}

std::string_view PlayHud::JudgementWord(std::int32_t points, bool early) {
    switch (points) {
        case 3:
            return "Perfect";
        case 2:
            return "Great";
        case 1:
            return "Good";
        default:
            return early ? "Early" : "Late";
    }
}

void PlayHud::Reset() {
    ShowScore(0, 0);
    Judgement->gameObject().SetActive(false);
    Banner->gameObject().SetActive(false);
    Title->text.clear();
    Progress->SetValue(Progress->minValue());
    judgementLeft = 0;
    bannerLeft = 0;
}

void PlayHud::ShowScore(std::int32_t score, std::int32_t combo) {
    print(Score, "Score %d", static_cast<int>(score));
    print(Combo, "Combo %d", static_cast<int>(combo));
}

void PlayHud::ShowJudgement(std::int32_t points, bool early) {
    const std::string_view word = JudgementWord(points, early);
    Judgement->text.assign(word.data(), word.size());
    // Points out of range take the nearest colour, but the early or late word: 5 points would show
    // the colour of 3.
    Judgement->color = JudgementColor[static_cast<std::size_t>(std::clamp(points, 0, 3))];
    // A new hit restarts the full time, even while the previous word is still showing.
    judgementLeft = judgementTime;
    pop(*Judgement);
}

void PlayHud::ShowSong(std::string_view title) {
    Title->text.assign(title.data(), title.size());
    ShowProgress(0);
}

void PlayHud::ShowProgress(float fraction) {
    const float low = Progress->minValue();
    // On a slider from 20 to 120, a fraction of 0.25 sets 45.
    Progress->SetValue(low + std::clamp(fraction, 0.0f, 1.0f) * (Progress->maxValue() - low));
}

void PlayHud::ShowLevel(std::int32_t level, bool reached) {
    if (level < 0)
        print(Level, "Tutorial");
    else
        print(Level, "Level %d", static_cast<int>(level) + 1);  // the first level is level 1
    if (!reached) return;
    print(Banner, "Level up");
    bannerLeft = bannerTime;
    pop(*Banner);
}

void PlayHud::pop(platform::Text& text) {
    platform::GameObject& node = text.gameObject();
    // Activated before the scaling, so the label still appears when there is no UiManager to
    // animate it.
    node.SetActive(true);
    if (UiManager* ui = Manager::UI())
        ui->UiScale(&node.transform(), platform::Vector3{1.25f, 1.25f, 1},
                    platform::Vector3{1, 1, 1}, 0.08f, {}, true);
}

void PlayHud::OnUpdate() {
    const float dt = engine().DeltaTime();
    auto fade = [dt](float& left, platform::Text* text) {
        // Nothing is counting down, so idle frames leave the label alone; SetActive is called
        // once, on the frame the time crosses zero.
        if (left <= 0) return;
        left -= dt;
        if (left <= 0) text->gameObject().SetActive(false);
    };
    fade(judgementLeft, Judgement);
    fade(bannerLeft, Banner);
}

}  // namespace lanefall
