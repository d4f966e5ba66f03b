/*
 * Turns scores, judgements and song values into label text, colours, tick marks and row positions.
 * Configure must run first, as it finds the nodes the other methods write to; Reset then clears
 * the display for a game and lays the rows out again. Words and the banner are shown through pop
 * with a countdown beside them, which OnUpdate runs down to hide them. Hit errors go round a ring
 * of tick images.
 */
#include "gameplay/PlayHud.hpp"

#include <algorithm>
#include <cstdio>

#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"
#include "platform/base/Json.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/store/SettingsStore.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

// Written in place: the labels keep their storage, so a hit allocates nothing.
void print(platform::Text* label, const char* format, int value) {
    if (label == nullptr) return;
    // Room for 47 characters and the terminator, the same 47 that Configure reserves in the
    // labels; snprintf cuts off anything longer.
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
    // PauseButton, Mode and ErrorBar may be left out of a template and then stay null, so later
    // code tests them before use.
    if (config.Has("PauseButton")) PauseButton = &config.RequiredNode("PauseButton").transform();
    if (config.Has("Mode")) Mode = &config.RequiredElement<platform::Text>("Mode", "text");
    config.Read("targetRow", targetRow);
    config.Read("targetHeight", targetHeight);
    // Emptied so that configuring again does not append the same images twice.
    ticks.clear();
    if (config.Has("ErrorBar")) {
        ErrorBar = &config.RequiredNode("ErrorBar");
        const platform::Transform& bar = ErrorBar->transform();
        zoneGreat = bar.Find("Great");
        zonePerfect = bar.Find("Perfect");
        const platform::Transform* marks = bar.Find("Ticks");
        // ShowHitError writes to both zones without testing them, so an incomplete bar is refused
        // here.
        if (zoneGreat == nullptr || zonePerfect == nullptr || marks == nullptr)
            config.Fail("ErrorBar needs children Great, Perfect and Ticks");
        for (platform::Transform* tick : marks->children())
            if (auto* image = tick->gameObject().GetComponent<platform::Image>())
                ticks.push_back(image);
        if (ticks.empty()) config.Fail("ErrorBar/Ticks needs images");
    }
    config.Read("JudgementColor", JudgementColor);
    // ShowJudgement indexes this table with points held to 0 to 3, and ShowMiss takes entry 0.
    if (JudgementColor.size() != 4) config.Fail("JudgementColor needs four colours, 0 to 3 points");
    config.Read("judgementTime", judgementTime);
    config.Read("bannerTime", bannerTime);
    // Room for the longest line once, not at a hit.
    for (platform::Text* label : {Score, Combo, Judgement, Level, Banner}) label->text.reserve(47);
    Layout();
}

// Works inward from both edges, with the origin at the centre: x runs from -540 to 540 and y from
// -960 to 960. The positions set are middles, hence the half sizes throughout.
void PlayHud::Layout() {
    // Rows from the top edge down and from the bottom edge up, each as tall as its text.
    constexpr float kHalfWidth = 540, kHalfHeight = 960, kGap = 12, kLine = 1.4f;
    auto place = [](platform::Transform& t, float x, float y, float w, float h) {
        t.localPosition.x = x;
        t.localPosition.y = y;
        t.sizeDelta = {w, h};
    };
    float top = kHalfHeight;
    if (Progress != nullptr) {
        platform::Transform& bar = Progress->gameObject().transform();
        top = bar.localPosition.y - bar.sizeDelta.y / 2;
    }
    const float rowHeight = std::max(Title->fontSize, Level->fontSize) * kLine;
    const float rowY = top - kGap - rowHeight / 2;
    // The free right edge, moved left as the button and the level take their widths; the title
    // gets the rest. With a 56-unit row, the button is centred at 500 and leaves 460; a 200-wide
    // level is centred at 360 and leaves 248; the title then spans -528 to 248.
    float right = kHalfWidth - kGap;
    if (PauseButton != nullptr) {
        const float side = rowHeight;
        place(*PauseButton, right - side / 2, rowY, side, side);
        right -= side + kGap;
    }
    // "Tutorial" and "Level 10" take about five ems.
    const float levelWidth = Level->fontSize * 5;
    place(Level->gameObject().transform(), right - levelWidth / 2, rowY, levelWidth, rowHeight);
    right -= levelWidth + kGap;
    const float left = -kHalfWidth + kGap;
    place(Title->gameObject().transform(), (left + right) / 2, rowY, right - left, rowHeight);
    float below = rowY - rowHeight / 2 - kGap;
    if (Mode != nullptr) {
        const float h = Mode->fontSize * kLine;
        place(Mode->gameObject().transform(), 0, below - h / 2, 2 * (kHalfWidth - kGap), h);
        below -= h + kGap;
    }
    // The bottom row, then the hit-error bar between it and the targets. Score and combo
    // share it: each is kept to a size at which its longest line ("Score 99999", about 0.6 em a
    // character) fits its half.
    const float halfRow = kHalfWidth - kGap;
    constexpr float kLongest = 11 * 0.6f;
    // The cap is 516 / 6.6, about 78. It is written back to the label, and a second Layout leaves
    // it unchanged because the cap is constant.
    for (platform::Text* half : {Score, Combo})
        half->fontSize = std::min(half->fontSize, (halfRow - kGap) / kLongest);
    const float scoreHeight = std::max(Score->fontSize, Combo->fontSize) * kLine;
    const float scoreY = -kHalfHeight + kGap + scoreHeight / 2;
    place(Score->gameObject().transform(), -halfRow / 2, scoreY, halfRow, scoreHeight);
    place(Combo->gameObject().transform(), halfRow / 2, scoreY, halfRow, scoreHeight);
    const float targetsBottom = targetRow - targetHeight / 2;
    if (ErrorBar != nullptr) {
        platform::Transform& bar = ErrorBar->transform();
        // The bar goes halfway between the targets and the bottom row. With targets ending at -735
        // and the row's top at -864, free is 129 and the bar sits at -799.5. When the rows
        // overlap, free is negative and max holds the bar at the targets' lower edge instead of
        // pushing it up into them.
        const float free = targetsBottom - (scoreY + scoreHeight / 2);
        bar.localPosition.y = targetsBottom - std::max(free, 0.0f) / 2;
    }
    const float wordHeight = Judgement->fontSize * kLine;
    place(Judgement->gameObject().transform(), 0,
          targetRow + targetHeight / 2 + kGap + wordHeight / 2, 2 * halfRow, wordHeight);
}

// Points outside 1 to 3, negative ones included, also get the early or late word.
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
    Layout();
    // Read once per game, so a changed setting shows at the next Reset.
    barShown = SettingsKeys::ReadHitErrorBar(engine().settings());
    if (ErrorBar != nullptr) ErrorBar->SetActive(barShown);
    for (platform::Image* tick : ticks) tick->gameObject().SetActive(false);
    nextTick = 0;
    ShowScore(0, 0);
    Judgement->gameObject().SetActive(false);
    Banner->gameObject().SetActive(false);
    Title->text.clear();
    Progress->SetValue(Progress->minValue());
    // With both countdowns at zero, OnUpdate leaves the hidden nodes alone until the next pop.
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
    // Off by more than the Perfect zone: which side, beside the word (a 0-point word says it).
    if (points == 1 || points == 2)
        Judgement->text.append(early ? " \u00b7 Early" : " \u00b7 Late");
    Judgement->color = JudgementColor[static_cast<std::size_t>(std::clamp(points, 0, 3))];
    judgementLeft = judgementTime;
    pop(*Judgement);
}

void PlayHud::ShowMiss() {
    Judgement->text.assign("Miss");
    Judgement->color = JudgementColor[0];
    judgementLeft = judgementTime;
    pop(*Judgement);
}

void PlayHud::ShowHitError(float errorMs, float speed) {
    // Written as a negated comparison so that a NaN speed is turned away along with zero and
    // negative ones, before the division below.
    if (ErrorBar == nullptr || !barShown || ticks.empty() || !(speed > 0)) return;
    const platform::Transform& bar = ErrorBar->transform();
    const float half = bar.sizeDelta.x / 2;
    // The bar spans the Good zone either side; the zones scale with the speed, the ticks
    // with the zones.
    const float goodMs = kGoodDistance / speed * 1000;
    // The speed cancels out of these ratios: Great takes two thirds of the bar's width and Perfect
    // one third at any speed.
    zoneGreat->sizeDelta.x = bar.sizeDelta.x * kGreatDistance / kGoodDistance;
    zonePerfect->sizeDelta.x = bar.sizeDelta.x * kPerfectDistance / kGoodDistance;
    platform::Image& tick = *ticks[nextTick];
    // Once every tick has been used, the next hit takes over the oldest one.
    nextTick = (nextTick + 1) % ticks.size();
    tick.gameObject().SetActive(true);
    // At 750 units a second goodMs is 100, so a hit 50 ms late lands halfway to the right end, and
    // one 150 ms late is pinned at the end.
    tick.gameObject().transform().localPosition.x =
        std::clamp(errorMs / goodMs, -1.0f, 1.0f) * half;
    fadeTicks();
}

void PlayHud::fadeTicks() {
    // The newest fully drawn, each older one a step fainter.
    const std::size_t n = ticks.size();
    for (std::size_t age = 0; age < n; ++age) {
        // nextTick is one past the newest tick. Adding n first keeps the unsigned sum from
        // wrapping below zero: with 20 ticks and nextTick 0, age 0 gives index 19.
        platform::Image& tick = *ticks[(nextTick + n - 1 - age) % n];
        // With 20 ticks the oldest ends at 1 - 0.9 * 19 / 20 = 0.145, still faintly visible.
        tick.color.a = 1.0f - 0.9f * static_cast<float>(age) / static_cast<float>(n);
    }
}

void PlayHud::ShowSong(std::string_view title) {
    Title->text.assign(title.data(), title.size());
    ShowProgress(0);
}

void PlayHud::ShowProgress(float fraction) {
    const float low = Progress->minValue();
    // Scaled to the slider's own range: a quarter of a song on a slider from 0 to 200 sets 50.
    Progress->SetValue(low + std::clamp(fraction, 0.0f, 1.0f) * (Progress->maxValue() - low));
}

void PlayHud::ShowLevel(std::int32_t level, bool reached) {
    if (level < 0)
        print(Level, "Tutorial");
    else
        print(Level, "Level %d", static_cast<int>(level) + 1);  // the first level is level 1
    // Returning here leaves a banner already on show to run out its time.
    if (!reached) return;
    print(Banner, "Level up");
    bannerLeft = bannerTime;
    pop(*Banner);
}

void PlayHud::pop(platform::Text& text) {
    platform::GameObject& node = text.gameObject();
    node.SetActive(true);
    // Without a UI manager the text still appears, only without the scaling.
    if (UiManager* ui = Manager::UI())
        ui->UiScale(&node.transform(), platform::Vector3{1.25f, 1.25f, 1},
                    platform::Vector3{1, 1, 1}, 0.08f, {}, true);
}

void PlayHud::OnUpdate() {
    const float dt = engine().DeltaTime();
    auto fade = [dt](float& left, platform::Text* text) {
        // A countdown at zero is idle, so the node is hidden once, on the frame that crosses zero.
        // A new word before then restarts the full time.
        if (left <= 0) return;
        left -= dt;
        if (left <= 0) text->gameObject().SetActive(false);
    };
    fade(judgementLeft, Judgement);
    fade(bannerLeft, Banner);
}

}  // namespace lanefall
