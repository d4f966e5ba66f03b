#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/AudioType.hpp"
#include "core/ManagerParent.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/base/Math.hpp"
#include "platform/draw/AnimationCurve.hpp"
#include "platform/input/Input.hpp"
#include "platform/time/Cancellation.hpp"
#include "platform/time/Routine.hpp"
#include "platform/time/Task.hpp"
#include "ui/MenuTokenAbstract.hpp"
#include "ui/MenuType.hpp"

namespace lanefall {

namespace platform {
class Button;
class Camera;
class GameObject;
class Image;
class Transform;
}  // namespace platform

class Transition;
class UiParent;

// The menu manager: every menu, created once from the templates under "MenuUI"; the open
// menus, bottom first; the screen transition; menu music and button sounds; and the position,
// scale and colour animations every screen uses.
//
// The animations keep no state here. Position and scale tweens are routines hosted by this
// manager, stepped at the end of every frame; stop one with StopRoutine(handle). Colour fades
// are tasks stepped every timeWait milliseconds; cancel one through the token passed in.
// Target (and start) arrays passed to the list tweens are read at every step and must outlive
// the tween, as must a curve passed to any animation.
class UiManager : public ManagerParent {
  public:
    using Action = std::function<void()>;
    using TokenRef = std::shared_ptr<MenuTokenAbstract>;
    using TransformList = std::span<platform::Transform* const>;
    using ColorList = std::span<const platform::Color>;

    void Configure(const platform::ComponentConfig& config) override;
    // First activation: the home menu is the first screen.
    void OnStart() override;
    // Esc works the back button of the menu on top, where it has one.
    void OnUpdate() override;

    // The general palette: default colours of the colour animations.
    std::vector<platform::Color> AllColor;
    // The menu palette: what menus colour their elements with, and the transition's tiles.
    std::vector<platform::Color> MenuColor;
    // Given to every menu canvas at start-up.
    platform::Camera* GetCam = nullptr;
    // The curve of every animation given none; linear when the scene names none.
    platform::AnimationCurve DefaultAnime = platform::AnimationCurve::Linear();
    // Screen width and height in pixels, each times 1.01.
    platform::Vector2 RectScreenSize{};
    // Uniform scale (r, r, r), r = RectScreenSize.x / 1920.
    platform::Vector3 RatioScreen{};

    // Opens MT on top, handing it Source; a menu already open is closed and reopened on top.
    void DisplayMenu(MenuType MT, TokenRef Source = nullptr);
    // Closes the top menu; the one below takes presses again.
    void CloseMenu();
    // Closes the menu at this position from the top (0 is the top).
    void CloseMenu(int indexLast);
    void CloseMenu(MenuType MT);
    // before: from the bottom, never the top one; otherwise from the top. Either stops right
    // after closing a menu of type activateBeforeType.
    void CloseAllMenu(MenuType activateBeforeType, bool before);
    // The sort order for a menu about to be shown: above every open menu.
    std::int32_t LastCanvasOrder() const;
    // Shows MT behind the screen transition, once the tiles cover the screen.
    void LaunchTransition(MenuType MT, TokenRef Source = nullptr);
    // Scales every direct child to RatioScreen.
    void UpdateScaleChild(platform::Transform& thisParent);
    void LauchMusique();
    void LaunchSelectAudio();

    // The registered menu of a type, or null.
    UiParent* GetMenu(MenuType MT) const;
    // The open menus, bottom first.
    const std::vector<UiParent*>& OpenMenus() const { return openMenu; }

    // Blackens the elements and pushes them outward by one sizeRect, for a position tween to
    // fly them back in.
    void randPos(TransformList ArrayTrans, platform::Vector2 sizeRect, bool forceBoth = false,
                 bool randomSideX = false, bool randomSideY = false);
    void randPos(platform::Transform* thisTrans, platform::Vector2 sizeRect, bool forceBoth = false,
                 bool randomSideX = false, bool randomSideY = false);

    // Moves each element to its target along the curve over timePlacement seconds; thisAct
    // runs once, in the first step whose progress reaches waitPourc percent.
    platform::RoutineHandle UisPosition(TransformList ArrayTrans,
                                        const std::vector<platform::Vector3>& getPos,
                                        float timePlacement, Action thisAct = {},
                                        float waitPourc = 100,
                                        const platform::AnimationCurve* thisAnime = nullptr);
    platform::RoutineHandle UisPosition(TransformList, std::vector<platform::Vector3>&&, float,
                                        Action = {}, float = 100,
                                        const platform::AnimationCurve* = nullptr) = delete;
    platform::RoutineHandle UiPosition(platform::Transform* thisTrans, platform::Vector3 thisPos,
                                       float timePlacement, Action thisAct = {},
                                       float waitPourc = 100,
                                       const platform::AnimationCurve* thisAnime = nullptr);

    // Scales each element to its target; with backNormal, the callback point turns the tween
    // round to the start sizes instead, and the callback fires at the end of that second leg.
    // saveArraySize gives the start sizes (the current scales when null); thisTok is unused.
    platform::RoutineHandle UisScale(
        TransformList ArrayTrans, const std::vector<platform::Vector3>& arraySize,
        float timePlacement, Action thisAct = {}, bool backNormal = false,
        const std::vector<platform::Vector3>* saveArraySize = nullptr, float waitPourc = 100,
        const platform::AnimationCurve* thisAnime = nullptr, platform::RoutineHandle thisTok = {});
    platform::RoutineHandle UisScale(TransformList, std::vector<platform::Vector3>&&, float,
                                     Action = {}, bool = false,
                                     const std::vector<platform::Vector3>* = nullptr, float = 100,
                                     const platform::AnimationCurve* = nullptr,
                                     platform::RoutineHandle = {}) = delete;
    platform::RoutineHandle UiScale(platform::Transform* thisTrans, platform::Vector3 thisSize,
                                    platform::Vector3 saveSize, float timePlacement,
                                    Action thisAct = {}, bool backNormal = false,
                                    float waitPourc = 100,
                                    const platform::AnimationCurve* thisAnime = nullptr);

    // Fades every element's image to a colour drawn, without repetition, from OtherColor (or
    // AllColor when OtherColor is empty) less the colours of RemoveThis.
    void ChangeColor(TransformList ArrayTrans, float timePlacement, Action thisAct = {},
                     float waitPourc = 100, ColorList RemoveThis = {}, ColorList OtherColor = {},
                     const platform::AnimationCurve* thisAnime = nullptr,
                     platform::CancellationToken thisTok = {});
    void ChangeColor(platform::Transform* thisTrans, float timePlacement, Action thisAct = {},
                     float waitPourc = 100, ColorList RemoveThis = {}, ColorList OtherColor = {},
                     const platform::AnimationCurve* thisAnime = nullptr,
                     platform::CancellationToken thisTok = {});
    // Fades every element's image to its own colour of the menu palette: drawn the first time
    // the element is coloured this run, distinct from the others of the call where the
    // palette allows, and the same at every later opening, so a button keeps its colour.
    void MenuColors(TransformList ArrayTrans, float timePlacement, Action thisAct = {},
                    platform::CancellationToken thisTok = {});
    void MenuColors(platform::Transform* thisTrans, float timePlacement, Action thisAct = {});
    // Fades every element's image to thisColor along the default curve.
    void GoThisColor(TransformList ArrayTrans, platform::Color thisColor, float timePlacement,
                     Action thisAct = {}, float waitPourc = 100);
    void GoThisColor(platform::Transform* thisTrans, platform::Color thisColor, float timePlacement,
                     Action thisAct = {}, float waitPourc = 100);
    // Whether a colour drawn for an image keeps it and what is on it legible: the image itself
    // against the nearest image under it, its labels and the buttons on it against the colour.
    bool ReadsAsIs(const platform::Image& image, platform::Color colour) const;
    // The colour to draw: the drawn one made legible against what lies under the image (its
    // lightness moved when it must), with the labels and buttons on it adjusted as needed.
    platform::Color KeepLegible(platform::Image& image, platform::Color colour);
    // Sets the drawn colours at once.
    void ChangeColorInstant(TransformList ArrayTrans, ColorList RemoveThis = {},
                            ColorList OtherColor = {});
    void ChangeColorInstant(platform::Transform* thisTrans, ColorList RemoveThis = {},
                            ColorList OtherColor = {});

    // Every channel within 0.001.
    static bool checkColor(platform::Color color1, platform::Color color2);

    // The button the keyboard focus is on, while it is shown (null otherwise). The arrows and
    // Tab show it and move it between the buttons of the menu on top, Return and Space press
    // it; a pointer press hides it.
    platform::Button* FocusedButton() const;
    // Whether a press could reach the button now: active, its image drawn and taking presses.
    static bool Pressable(const platform::Button& button);

  protected:
    void InitializeManager() override;

  private:
    // A tweened element, checked at every step: it may be destroyed while the tween runs.
    struct tweenElement {
        std::weak_ptr<platform::GameObject> object;
        platform::Vector3 start{};
        platform::Transform* get() const;
    };
    struct fadeImage {
        std::weak_ptr<platform::GameObject> object;
        platform::Image* image = nullptr;
        platform::Image* get() const;
    };
    // What a fade needs once started; copied so a fade never reaches back into the manager.
    struct fadeSettings {
        platform::Engine* engine;
        float getTime;
        int timeWait;
        float timePlacement;
        float waitPourc;
        const platform::AnimationCurve* curve;
        platform::CancellationToken token;
    };

    static bool anyGone(const std::vector<tweenElement>& elements);
    void spawnAfterTrans();
    void playRandom(const std::vector<std::string>& refs, std::vector<platform::ClipRef>& loaded,
                    AudioType type, bool loop);

    void setRandPos(TransformList ArrayTrans, platform::Vector2 sizeRect, bool forceBoth,
                    bool randomSideX, bool randomSideY);
    void setRandPos(platform::Transform* thisTrans, platform::Vector2 sizeRect, bool forceBoth,
                    bool randomSideX, bool randomSideY);
    static platform::Vector2 newPos(platform::Vector3 thisPos, platform::Vector2 getRect);
    float progressStep(float timePlacement) const;
    const platform::AnimationCurve& curveOr(const platform::AnimationCurve* thisAnime) const;

    platform::Routine changeUiPos(std::vector<tweenElement> elements,
                                  const std::vector<platform::Vector3>& getPos, float timePlacement,
                                  Action thisAct, float waitPourc,
                                  const platform::AnimationCurve* curve);
    platform::Routine changeUiPos(tweenElement element, platform::Vector3 target,
                                  float timePlacement, Action thisAct, float waitPourc,
                                  const platform::AnimationCurve* curve);
    platform::Routine changeScaleTrans(std::vector<tweenElement> elements,
                                       const std::vector<platform::Vector3>& getSize,
                                       const std::vector<platform::Vector3>* saveArraySize,
                                       std::vector<platform::Vector3> ownStart, float timePlacement,
                                       Action thisAct, bool backNormal, float waitPourc,
                                       const platform::AnimationCurve* curve);
    platform::Routine changeScaleTrans(tweenElement element, platform::Vector3 getSize,
                                       platform::Vector3 saveArraySize, float timePlacement,
                                       Action thisAct, bool backNormal, float waitPourc,
                                       const platform::AnimationCurve* curve);

    // The candidate colours: OtherColor (or AllColor) less RemoveThis, exact matches only.
    std::vector<platform::Color> candidates(ColorList RemoveThis, ColorList OtherColor) const;
    // Draws one distinct candidate per element; an exhausted set starts over from the full set.
    std::vector<platform::Color> chooseColors(std::size_t count, ColorList RemoveThis,
                                              ColorList OtherColor,
                                              std::vector<platform::Color>& candidateList,
                                              const std::vector<fadeImage>& images);
    std::vector<fadeImage> imagesOf(TransformList ArrayTrans) const;
    fadeSettings fadeWith(float timePlacement, float waitPourc,
                          const platform::AnimationCurve* thisAnime,
                          platform::CancellationToken token);

    static platform::Task<> changeUiColor(std::vector<fadeImage> images,
                                          std::vector<platform::Color> chosen,
                                          std::vector<platform::Color> candidateList,
                                          fadeSettings settings, Action thisAct);
    static platform::Task<> changeUiColor(fadeImage image, platform::Color chosen,
                                          std::vector<platform::Color> candidateList,
                                          fadeSettings settings, Action thisAct);
    static platform::Task<> goThisColor(std::vector<fadeImage> images, platform::Color thisColor,
                                        fadeSettings settings, Action thisAct);
    static platform::Task<> goThisColor(fadeImage image, platform::Color thisColor,
                                        fadeSettings settings, Action thisAct);
    static void throwIfAnyGone(const std::vector<fadeImage>& images);
    void SetInstantColor(TransformList ArrayTrans, ColorList RemoveThis, ColorList OtherColor);
    void SetInstantColor(platform::Transform* thisTrans, ColorList RemoveThis,
                         ColorList OtherColor);

    // Keyboard focus and the pointer's looks, stepped every frame.
    void stepFocus();
    void moveFocus(UiParent& menu, platform::Key key, bool back);
    void collectFocusable(const platform::GameObject& object);
    bool reachable(const platform::Button& button) const;
    platform::Button* focusedIn(const UiParent& menu) const;
    void setFocus(platform::Button* button);
    // Puts a look (the focus ring, the hover or pressed shade) over a button, on top of the
    // menu's canvas; the marks are the manager's own objects, never a menu's.
    static void placeMark(platform::GameObject& mark, const platform::Button& on, UiParent& menu,
                          float margin, bool ring);
    platform::GameObject& makeMark(const char* name, platform::Color color, bool ring);

    std::weak_ptr<platform::GameObject> focusObject_;
    platform::Button* focusButton_ = nullptr;
    bool keyboardFocus_ = false;
    platform::GameObject* focusRing_ = nullptr;
    // Over the button the pointer is on: light while it hovers, dark while held down.
    platform::GameObject* shade_ = nullptr;
    void stepShade(UiParent* top);
    std::vector<platform::Button*> focusable_;

    // The colour each menu element was given this run, by its image (menus live for the run).
    std::unordered_map<const platform::Image*, platform::Color> keptColors_;
    // What a colour drawn for the image would lie on: the nearest covering image above it, as
    // it is or as it was drawn this run; nothing when it lies on the menu's background alone.
    std::optional<platform::Color> groundOf(const platform::Image& image) const;
    // The colour an image shows now, or the one a running draw is taking it to.
    platform::Color shownColor(const platform::Image& image) const;
    // Picks, among the candidates left, one that reads as is on the image, when the one drawn
    // does not; returns the index to take.
    std::size_t redrawFor(const platform::Image& image, const std::vector<platform::Color>& list,
                          std::size_t drawn);
    std::vector<std::string> MenuSelect;
    std::vector<std::string> MusicOnMenu;
    std::vector<platform::ClipRef> loadedSelect;
    std::vector<platform::ClipRef> loadedMusic;
    Transition* getTrans = nullptr;
    float getTime = 0.03f;
    int timeWait = 30;
    std::map<MenuType, UiParent*> AllMenu;
    std::vector<UiParent*> openMenu;
    platform::EndOfFrame thisF;
    TokenRef saveSource;
    MenuType saveMT = MenuType::None;
};

}  // namespace lanefall
