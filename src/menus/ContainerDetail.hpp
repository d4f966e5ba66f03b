#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DetailScriptable.hpp"
#include "core/GameType.hpp"
#include "menus/SongFacts.hpp"
#include "platform/base/Math.hpp"
#include "platform/time/Cancellation.hpp"
#include "platform/time/Routine.hpp"
#include "ui/ButtonOwner.hpp"
#include "ui/PlayModeToken.hpp"

namespace lanefall {

namespace platform {
class Button;
class GameObject;
class Image;
class Slider;
class Text;
class Transform;
}  // namespace platform

// One mode's song list on the Mode menu: three rows at a time with the player's records,
// scrolled by its next and previous buttons, sliding in from a side of the screen. A row of an
// unlocked song starts a game on it.
class ContainerDetail : public ButtonOwner {
  public:
    // One visible row; the row's children are, in order, the name, the score, the marker and
    // the lock, and a text named "Details" may follow for the song's facts.
    struct infoButton {
        platform::Button* ThisButton = nullptr;
        platform::GameObject* LockObj = nullptr;
        platform::Image* PerfectImg = nullptr;
        platform::Text* Score = nullptr;
        platform::Text* NameMusic = nullptr;
        platform::Text* Details = nullptr;
    };

    float timePlacement = 1;
    // The list object itself: the game-over menu updates these very records.
    DetailScriptable DetailList;
    GameType ThisType = GameType::Standard;
    platform::Slider* thisSlider = nullptr;
    std::string Standard;
    std::string Perfect;
    float startBack = 1;
    std::array<infoButton, 3> buttonsInfo{};
    std::array<platform::Transform*, 3> allImg{};
    platform::Vector3 StartPos{};
    platform::Vector3 NewPos{};
    platform::CancellationSource tok;
    platform::RoutineHandle checkAnim;
    std::shared_ptr<PlayModeToken> setToken;
    float getSize = 0;
    float getSize2 = 0;
    std::int32_t index = 0;
    std::int32_t nbrEnable = 0;
    bool checkContainer = false;

    ContainerDetail();

    void Configure(const platform::ComponentConfig& config) override;

    // Once: lays the stored records over the list, puts the panel off screen and hides it.
    void InitContainer();
    // Shows or hides the panel with a slide; an instant hide only puts it back off screen.
    void UseContainer(bool enable, bool instant = false);
    void NextItem();
    void PreviousItem();
    void LaunchCustomMusic(std::int32_t indexButton);
    // The facts of the list's song at `at` (length, BPM, stars), worked out once.
    const SongFacts& Facts(std::int32_t at);
    // The catalogue entry of the list's song at `at`; null when the catalogue lacks it.
    const AllAudio* Entry(std::int32_t at) const;
    // The list's song on a row's button, when the row shows an unlocked song.
    const AllAudio* SongOn(const platform::Button* button) const;

  private:
    void disableObj();
    void setMusic(std::int32_t from);
    std::int32_t songCount() const;

    std::vector<std::optional<SongFacts>> facts_;
};

}  // namespace lanefall
