#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall {

namespace platform {
class GameObject;
class Image;
class Slider;
class Text;
class Transform;
}  // namespace platform

// What the heads-up display holds: its labels, bar and timings, authored in its template.
struct PlayHudState {
    // Authored.
    platform::Text* Score = nullptr;
    platform::Text* Combo = nullptr;
    platform::Text* Judgement = nullptr;
    platform::Text* Title = nullptr;
    platform::Text* Level = nullptr;
    platform::Text* Banner = nullptr;
    platform::Slider* Progress = nullptr;
    // Optional: the pause button and the practice line, laid out with the top row, and the
    // hit-error bar under the targets (its children Good, Great, Perfect, Centre and Ticks).
    platform::Transform* PauseButton = nullptr;
    platform::Text* Mode = nullptr;
    platform::GameObject* ErrorBar = nullptr;
    // The targets' row (reference layout y), for the bar under it and the word above it.
    float targetRow = -700;
    float targetHeight = 70;
    // The judgement word's colour for 0 to 3 points.
    std::vector<platform::Color> JudgementColor;
    float judgementTime = 0.5f;
    float bannerTime = 1.2f;
};

// The heads-up display over the play screen: the running score and combo, a word for each
// hit that pops above the target row, the song's title and progress, the level and a banner
// when a level is reached. It only shows what the play screen hands it; drawn beneath the
// obstacles and targets so that it never hides them.
class PlayHud final : public platform::Component, private PlayHudState {
  public:
    const PlayHudState& view() const { return *this; }
    void Configure(const platform::ComponentConfig& config) override;
    void OnUpdate() override;

    // A new game: nothing scored, no word, no banner.
    void Reset();
    void ShowScore(std::int32_t score, std::int32_t combo);
    // The word of a hit of these points; one off by more than the Perfect zone says whether
    // it came early or late.
    void ShowJudgement(std::int32_t points, bool early);
    // A miss in a game that plays on.
    void ShowMiss();
    // A hit's error in milliseconds (positive: late) on the hit-error bar, whose zones are the
    // Perfect, Great and Good distances at the speed of the obstacle hit (units a second).
    void ShowHitError(float errorMs, float speed);
    // Places the rows from their text sizes, so that none overlaps another at any size.
    void Layout();
    void ShowSong(std::string_view title);
    // How far the song has played, 0 to 1.
    void ShowProgress(float fraction);
    // The level playing; reached: it has just been reached, so the banner shows.
    void ShowLevel(std::int32_t level, bool reached);

    // The words of hits of 0 to 3 points; 0 points is split into early and late.
    static std::string_view JudgementWord(std::int32_t points, bool early);
    // The grading distances (units from the target point) of Perfect, Great and Good.
    static constexpr float kPerfectDistance = 25, kGreatDistance = 50, kGoodDistance = 75;
    // Ticks on the hit-error bar: the latest hits, the oldest fading out.
    static constexpr std::size_t kErrorTicks = 20;

  private:
    void pop(platform::Text& text);
    void fadeTicks();

    float judgementLeft = 0;
    float bannerLeft = 0;
    platform::Transform* zoneGreat = nullptr;
    platform::Transform* zonePerfect = nullptr;
    std::vector<platform::Image*> ticks;
    std::size_t nextTick = 0;
    bool barShown = true;
};

}  // namespace lanefall
