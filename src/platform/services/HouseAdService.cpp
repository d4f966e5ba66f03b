/*
 * Plays a home-made advert as an overlay of scene objects and reports through a callback how it
 * ended. Show builds the overlay when none exists, hands the player component its length and
 * callback, activates the root and calls Begin, which starts a routine that steps once a frame.
 * The end of the countdown and the Skip button both go through End, which hides the overlay before
 * it calls back. The service holds the overlay weakly and the player as a raw pointer into it, so
 * the weak reference is checked before the pointer is followed.
 */
#include "platform/services/HouseAdService.hpp"

#include <cmath>
#include <string>

#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneHost.hpp"

namespace lanefall::platform {

// Runs one showing: the backdrop's colours drift, the countdown counts, and the showing ends
// when it reaches zero or Skip is pressed.
class HouseAdPlayer final : public Component {
  public:
    Image* backdrop = nullptr;
    Image* band = nullptr;
    Text* countdown = nullptr;
    float length = 5;
    std::function<void(ShowResult)> onResult;
    bool showing = false;

    void Begin() {
        showing = true;
        elapsed = 0;
        StartRoutine(play());
    }
    // Just the first call of a showing reports; a later one finds the flag down and returns. The
    // flag is lowered and the callback moved out before it runs, so a callback that calls Show
    // again is not refused as still showing, and its new callback is not wiped.
    void End(ShowResult result) {
        if (!showing) return;
        showing = false;
        std::function<void(ShowResult)> report = std::move(onResult);
        onResult = nullptr;
        gameObject().SetActive(false);  // stops the routine too
        if (report) report(result);
    }

  private:
    Routine play() {
        for (;;) {
            // Clamped, so a long frame past the end gives 0. Rounding up means 4.7 seconds left
            // reads "Reward in 5", and the number shown never falls below 1.
            float left = std::max(0.0f, length - elapsed);
            countdown->text = left > 0
                                  ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left)))
                                  : "Reward earned";
            float t = elapsed;
            // Each channel swings at its own rate, so they drift apart; red, for one, stays
            // between 0.02 and 0.14.
            backdrop->color = {0.08f + 0.06f * std::sin(t * 1.7f),
                               0.1f + 0.05f * std::sin(t * 1.1f + 1),
                               0.22f + 0.08f * std::sin(t * 0.9f + 2), 1};
            band->transform().localPosition.y = 600 * std::sin(t * 2.1f);
            if (elapsed >= length) {
                End(ShowResult::Finished);
                co_return;
            }
            co_await NextFrame{};
            elapsed += gameObject().scene().host().DeltaTime();
        }
    }
    float elapsed = 0;
};

void HouseAdService::Initialize(const std::string&, bool) {
    initialized_ = true;
}

bool HouseAdService::IsReady(std::optional<std::string_view>) const {
    return initialized_ && scene_ != nullptr && !Showing();
}

bool HouseAdService::Showing() const {
    // The player lives on the overlay's root, so its pointer is followed only after the overlay is
    // known to exist.
    return !overlay_.expired() && player_->showing;
}

void HouseAdService::build() {
    Scene& scene = *scene_;
    GameObject& root = scene.CreateObject("HouseAd");
    overlay_ = root.WeakRef();
    scene.DontDestroyOnLoad(root);
    root.AddComponent<Canvas>().sortingOrder = 2000000000;  // above menus and transitions
    auto& backdrop = root.AddComponent<Image>();
    root.transform().sizeDelta = {1080, 1920};  // takes every press while it shows

    auto child = [&](const char* name, Vector2 pos, Vector2 size,
                     GameObject* parent = nullptr) -> GameObject& {
        return scene.CreateRect(name, parent ? *parent : root, pos, size);
    };
    auto& band = child("Band", {0, 0}, {1080, 220}).AddComponent<Image>();
    band.color = {0.95f, 0.55f, 0.2f, 0.35f};
    band.raycastTarget = false;
    auto& title = child("Title", {0, 420}, {1000, 160}).AddComponent<Text>();
    title.text = "Lanefall: every beat, every lane";
    title.fontSize = 56;
    auto& countdown = child("Countdown", {0, 0}, {1000, 140}).AddComponent<Text>();
    countdown.fontSize = 72;
    GameObject& skip = child("Skip", {360, -780}, {300, 130});
    auto& skipImage = skip.AddComponent<Image>();
    skipImage.color = {0.2f, 0.2f, 0.25f, 1};
    auto& skipLabel = child("Label", {0, 0}, {300, 130}, &skip).AddComponent<Text>();
    skipLabel.text = "Skip";
    skipLabel.fontSize = 48;

    player_ = &root.AddComponent<HouseAdPlayer>();
    player_->backdrop = &backdrop;
    player_->band = &band;
    player_->countdown = &countdown;
    // The button sits under the same root as the player whose pointer it captures.
    skip.AddComponent<Button>().Bind([player = player_] { player->End(ShowResult::Skipped); });
    root.SetActive(false);
}

void HouseAdService::Show(std::string_view, std::function<void(ShowResult)> onResult) {
    if (!IsReady(std::nullopt)) {
        // Reported before Show returns. A showing already under way keeps its own callback.
        if (onResult) onResult(ShowResult::Failed);
        return;
    }
    if (overlay_.expired()) build();
    player_->length = length_;
    player_->onResult = std::move(onResult);
    // Activated before Begin, because End left the root inactive and the routine has to start on
    // an active object.
    player_->gameObject().SetActive(true);
    player_->Begin();
}

}  // namespace lanefall::platform
