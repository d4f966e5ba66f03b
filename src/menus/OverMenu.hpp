#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DetailScriptable.hpp"
#include "platform/base/Math.hpp"
#include "platform/time/Task.hpp"
#include "ui/MenuToken.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class GameObject;
class Image;
class Text;
}  // namespace platform

class GameOverToken;

// The end of a game: counts the hits up into their labels and a total, then keeps the mode's
// best total and the song records. Replays the same game or goes home.
class OverMenu : public UiParent {
  public:
    float timePlacement = 0.6f;
    platform::GameObject* Perfect = nullptr;
    std::string NotPerfectImg;
    std::string PerfectImg;
    platform::Text* TotalScore = nullptr;
    // Says that a practice game kept no record (optional).
    platform::Text* PracticeLabel = nullptr;
    // What happened, when authored: the title ("Song cleared", "Game over"), what ended it,
    // best combo and accuracy, the songs played, and the mark of a new best total.
    platform::Text* Title = nullptr;
    platform::Text* Cause = nullptr;
    platform::Text* Stats = nullptr;
    platform::Text* Songs = nullptr;
    platform::GameObject* NewBest = nullptr;
    // Timing, when authored: the Miss row's count, the mean error and its spread, the
    // histogram of errors (bars in 5 ms bins, coloured by judgement, made under this node) and
    // the offer to take the mean into the audio offset.
    platform::Text* MissCount = nullptr;
    platform::Text* Timing = nullptr;
    platform::Transform* Histogram = nullptr;
    platform::Transform* ApplyOffset = nullptr;
    // Bar colours for 0 to 3 points.
    std::vector<platform::Color> JudgementColor;
    // The song lists of the modes: the very lists of the Mode menu's panels, so a record kept
    // here shows there at once.
    std::vector<DetailScriptable*> DetailList;
    std::vector<platform::Transform*> AllButton;
    std::vector<platform::Text*> ScoreType;
    std::vector<platform::Vector3> getPos;
    std::vector<std::int32_t> currScore;
    std::vector<std::int32_t> getScores;
    platform::Vector2 getRect{};
    std::shared_ptr<MenuToken> thisMenu;
    std::shared_ptr<PlayModeToken> playToke;
    std::int32_t totalScore = 0;
    bool checkPerfect = false;
    bool checkSearch = false;

    OverMenu();

    MenuType ThisType() const override { return MenuType::Over; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void OnUpdate() override;

    void Replay();
    void BackHome();
    // Moves the audio offset by the game's mean error, once.
    void ApplyMeanOffset();

    // The mean error and its standard deviation, in milliseconds.
    struct ErrorStats {
        double mean = 0;
        double spread = 0;
        std::size_t count = 0;
    };
    static ErrorStats StatsOf(const std::vector<float>& errors);
    // Width of a histogram bin, and the least hits and mean error for the offset offer.
    static constexpr float kBinMs = 5;
    static constexpr std::size_t kOffsetHits = 20;
    static constexpr double kOffsetMs = 10;
    // What applying the mean moves the audio offset by (0: not offered).
    std::int32_t offsetOffer = 0;
    std::vector<float> getErrors;

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void enableButton();
    // The tally keeps running after the menu closes, but not past the menu itself.
    static platform::Task<> scoreCalcul(OverMenu* self, std::weak_ptr<const char> life);
    void countHit(std::int32_t points);
    void checkMaxScore();
    void showWhatHappened(const GameOverToken* token);
    void showTiming(const GameOverToken* token);
    void drawHistogram();
    std::vector<platform::Image*> bars;
    void findLists();

    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

}  // namespace lanefall
