#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Component.hpp"
#include "platform/Math.hpp"

namespace lanefall {

namespace platform {
class Slider;
class Text;
}  // namespace platform

// The heads-up display over the play screen: the running score and combo, a word for each
// hit that pops above the target row, the song's title and progress, the level and a banner
// when a level is reached. It only shows what the play screen hands it; drawn beneath the
// obstacles and targets so that it never hides them.
class PlayHud final : public platform::Component {
  public:
    void Configure(const platform::ComponentConfig& config) override;
    void OnUpdate() override;

    // A new game: nothing scored, no word, no banner.
    void Reset();
    void ShowScore(std::int32_t score, std::int32_t combo);
    // The word of a hit of these points; a 0-point hit says whether it came early or late.
    void ShowJudgement(std::int32_t points, bool early);
    void ShowSong(std::string_view title);
    // How far the song has played, 0 to 1.
    void ShowProgress(float fraction);
    // The level playing; reached: it has just been reached, so the banner shows.
    void ShowLevel(std::int32_t level, bool reached);

    // The words of hits of 0 to 3 points; 0 points is split into early and late.
    static std::string_view JudgementWord(std::int32_t points, bool early);

    // Authored.
    platform::Text* Score = nullptr;
    platform::Text* Combo = nullptr;
    platform::Text* Judgement = nullptr;
    platform::Text* Title = nullptr;
    platform::Text* Level = nullptr;
    platform::Text* Banner = nullptr;
    platform::Slider* Progress = nullptr;
    // The judgement word's colour for 0 to 3 points.
    std::vector<platform::Color> JudgementColor;
    float judgementTime = 0.5f;
    float bannerTime = 1.2f;

  private:
    void pop(platform::Text& text);

    float judgementLeft = 0;
    float bannerLeft = 0;
};

}  // namespace lanefall
