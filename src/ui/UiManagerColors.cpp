// Colour fades in fixed steps of timeWait milliseconds, and instant colours.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "ui/Contrast.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

using platform::Color;
using platform::Image;
using platform::Transform;

namespace {

// Returns a list to append to. The callers that push_back into it straight away count on it being
// empty, whether it comes from the pool or is made here. The key picks the pool entry: colour
// lists go under Color, fadeImage lists under Image.
template <typename T>
std::vector<T> takeList(std::type_index key, std::size_t capacity) {
    if (GarbageManager* pool = Manager::Garbage()) return pool->ReInitList<T>(key, capacity);
    std::vector<T> list;
    list.reserve(capacity);
    return list;
}

// Takes the list by const reference, so the caller's vector still exists afterwards; with no pool
// this does nothing and the vector is freed when it goes out of scope.
template <typename T>
void giveBack(const std::vector<T>& list) {
    if (GarbageManager* pool = Manager::Garbage()) pool->AddGarbageClass(list);
}

// Progress added per step, as a fraction of the whole fade. With getTime 0.03 and a timePlacement
// of 0.3 a step adds 0.1, so the fade takes about ten steps. Infinity makes the first step pass
// both the end test and the callback test.
float fadeStep(float getTime, float timePlacement) {
    // As for the tweens: a duration that is not positive lands at the first step.
    if (!(timePlacement > 0)) return std::numeric_limits<float>::infinity();
    return getTime / timePlacement;
}

// The failure a step runs into when an element has lost its image.
[[noreturn]] void imageGone() {
    throw std::runtime_error("an element of the colour fade has no image any more");
}

// An image that hides what lies under it, as the palette checks count it.
bool covers(const Image* image) {
    // Exactly half transparent does not count as covering.
    return image != nullptr && image->color.a > 0.5f;
}

// Calls on(text) for every label drawn on the image and on(image) for every covering image
// drawn right on it, without reaching through those into what lies on them.
template <typename OnText, typename OnImage>
void forEachOn(const Transform& at, OnText&& onText, OnImage&& onImage) {
    // The starting object's own text counts too. The recursion relies on this: a child that does
    // not cover becomes the next start, so its label is picked up here. A label sharing an object
    // with a covering child image is not reported.
    if (auto* text = at.gameObject().GetComponent<platform::Text>()) onText(*text);
    for (std::size_t i = 0; i < at.childCount(); ++i) {
        Transform& child = *at.GetChild(i);
        auto* image = child.gameObject().GetComponent<Image>();
        if (covers(image))
            onImage(*image);
        else
            forEachOn(child, onText, onImage);
    }
}

}  // namespace

// A kept colour wins over the image's current one because MenuColors stores it before its fade has
// reached it; comparing with the half-faded colour would give a result that no longer holds when
// the fade ends.
Color UiManager::shownColor(const Image& image) const {
    auto it = keptColors_.find(&image);
    return it != keptColors_.end() ? it->second : image.color;
}

// The walk starts at the parent, so an image is never its own ground. Since MenuColors stores each
// drawn colour at once, a panel drawn earlier in a call already counts with its final colour for
// the elements on it that come later.
std::optional<Color> UiManager::groundOf(const Image& image) const {
    for (const Transform* at = image.transform().parent(); at != nullptr; at = at->parent()) {
        const auto* under = at->gameObject().GetComponent<Image>();
        if (covers(under)) return shownColor(*under);
    }
    return std::nullopt;
}

// A pure test that changes nothing, which lets redrawFor try it on every candidate. With no
// ground, the first check is skipped and just what lies on the image decides.
bool UiManager::ReadsAsIs(const Image& image, Color colour) const {
    // The colour is blended over the ground first, so a translucent candidate is judged by what
    // would be seen rather than by its raw channels.
    if (std::optional<Color> ground = groundOf(image))
        if (ContrastRatio(Over(colour, *ground), *ground) < kShapeContrast) return false;
    bool reads = true;
    forEachOn(
        image.transform(),
        [&](const platform::Text& text) {
            // Fully transparent labels are ignored, as no background could make them readable.
            if (text.color.a > 0 && ContrastRatio(Over(text.color, colour), colour) < kTextContrast)
                reads = false;
        },
        [&](const Image& on) {
            // Covering images that are not buttons are decoration here and may blend into the
            // colour.
            if (on.gameObject().GetComponent<platform::Button>() != nullptr &&
                ContrastRatio(shownColor(on), colour) < kShapeContrast)
                reads = false;
        });
    return reads;
}

// Works from the bottom up: the colour is settled against the ground first, then labels and
// buttons are fitted to the settled colour. Labels and buttons change at once, while the returned
// colour is left to the caller to apply or fade to, so the image itself is not written here.
Color UiManager::KeepLegible(Image& image, Color colour) {
    if (std::optional<Color> ground = groundOf(image))
        colour = Readable(colour, *ground, kShapeContrast);
    // Fits just the labels lying directly on the given object; covering images are skipped because
    // their labels sit on another background.
    auto fixLabels = [](Transform& at, Color ground) {
        forEachOn(
            at, [&](platform::Text& text) { text.color = TextOn(text.color, ground); },
            [](Image&) {});
    };
    fixLabels(image.transform(), colour);
    forEachOn(
        image.transform(), [](platform::Text&) {},
        [&](Image& on) {
            if (on.gameObject().GetComponent<platform::Button>() == nullptr) return;
            const Color was = shownColor(on);
            const Color now = Readable(was, colour, kShapeContrast);
            // An unchanged button keeps its labels as they are, since their background did not
            // move.
            if (now == was) return;
            on.color = now;
            // A kept colour must follow the adjustment, or the next MenuColors call would fade the
            // button back to the old one. A button with no entry gets none here, so its first draw
            // is still open.
            if (auto it = keptColors_.find(&on); it != keptColors_.end()) it->second = now;
            fixLabels(on.transform(), now);
        });
    return colour;
}

// Keeps the drawn index if it reads, otherwise draws evenly among the candidates that do. The list
// must not be empty and drawn must be a valid index into it.
std::size_t UiManager::redrawFor(const Image& image, const std::vector<Color>& list,
                                 std::size_t drawn) {
    if (ReadsAsIs(image, list[drawn])) return drawn;
    int fitting = 0;
    for (const Color& c : list) fitting += ReadsAsIs(image, c) ? 1 : 0;
    if (fitting == 0) return drawn;  // none does: the drawn one is adjusted
    int pick = engine().random().Range(0, fitting);
    // Counts pick down over the fitting entries alone, as the && skips the decrement for the
    // others. With fitting entries at 1, 3 and 4 and pick 1, index 1 lowers pick to 0 and index 3
    // is returned.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (ReadsAsIs(image, list[i]) && pick-- == 0) return i;
    return drawn;
}

bool UiManager::checkColor(Color color1, Color color2) {
    return std::abs(color1.r - color2.r) <= 0.001f && std::abs(color1.b - color2.b) <= 0.001f &&
           std::abs(color1.g - color2.g) <= 0.001f && std::abs(color1.a - color2.a) <= 0.001f;
}

// The raw image pointer is handed out just while its object is alive. The IsDestroyed test is
// needed besides the lock, since a destroyed object may still be held by another owner. An element
// that had no image from the start also gives null.
Image* UiManager::fadeImage::get() const {
    std::shared_ptr<platform::GameObject> o = object.lock();
    return o == nullptr || o->IsDestroyed() ? nullptr : image;
}

// Checked before a step writes anything, so a failing step leaves every colour as it was.
void UiManager::throwIfAnyGone(const std::vector<fadeImage>& images) {
    for (const fadeImage& f : images)
        if (f.get() == nullptr) imageGone();
}

// Builds a fresh copy that the caller may erase from; the palettes stay untouched. An empty
// OtherColor means AllColor, so MenuColors also falls back to AllColor when MenuColor is empty.
std::vector<Color> UiManager::candidates(ColorList RemoveThis, ColorList OtherColor) const {
    ColorList palette = OtherColor.empty() ? ColorList(AllColor) : OtherColor;
    std::vector<Color> list = takeList<Color>(typeid(Color), palette.size());
    list.assign(palette.begin(), palette.end());
    // Each entry removes one match at most: from A, B, A less A, the list B, A remains. The
    // comparison is ==, without the tolerance of checkColor.
    for (const Color& c : RemoveThis)
        if (auto it = std::find(list.begin(), list.end(), c); it != list.end()) list.erase(it);
    return list;
}

// The result is index-aligned with images, which must hold at least count entries. candidateList
// is used up along the way and holds the leftovers on return. With three colours and five
// elements, the fourth refills the list and the fifth draws from the two left.
std::vector<Color> UiManager::chooseColors(std::size_t count, ColorList RemoveThis,
                                           ColorList OtherColor, std::vector<Color>& candidateList,
                                           const std::vector<fadeImage>& images) {
    std::vector<Color> chosen = takeList<Color>(typeid(Color), count);
    bool reported = false;
    for (std::size_t i = 0; i < count; ++i) {
        // More elements than colours: the elements beyond the set draw from it again.
        if (candidateList.empty()) candidateList = candidates(RemoveThis, OtherColor);
        // Still empty after a refill, so there is nothing to draw. The element gets its current
        // colour, which makes a later fade leave it unchanged, and the error is logged once per
        // call rather than per element.
        if (candidateList.empty()) {
            if (!reported) engine().log().Error("No colour to choose from: the palette is empty");
            reported = true;
            Image* image = images[i].get();
            chosen.push_back(image != nullptr ? image->color : Color{});
            continue;
        }
        auto index = static_cast<std::size_t>(
            engine().random().Range(0, static_cast<int>(candidateList.size())));
        Image* image = images[i].get();
        // An element that is gone still takes a colour, which keeps chosen aligned with images.
        if (image != nullptr) index = redrawFor(*image, candidateList, index);
        chosen.push_back(image != nullptr ? KeepLegible(*image, candidateList[index])
                                          : candidateList[index]);
        // Erases the palette entry that was drawn, not the colour KeepLegible may have made of it.
        // This must come after the entry has been read.
        candidateList.erase(candidateList.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return chosen;
}

// A null transform gets an empty entry instead of being dropped, so that indexes still match
// ArrayTrans. Such an entry makes a list fade fail at its first step, while SetInstantColor passes
// over it.
std::vector<UiManager::fadeImage> UiManager::imagesOf(TransformList ArrayTrans) const {
    std::vector<fadeImage> images = takeList<fadeImage>(typeid(Image), ArrayTrans.size());
    for (Transform* t : ArrayTrans) {
        if (t == nullptr) {
            images.push_back({});
            continue;
        }
        images.push_back({t->gameObject().WeakRef(), t->gameObject().GetComponent<Image>()});
    }
    return images;
}

// The step length and interval are copied here, so changing them later affects new fades and not
// running ones.
UiManager::fadeSettings UiManager::fadeWith(float timePlacement, float waitPourc,
                                            const platform::AnimationCurve* thisAnime,
                                            platform::CancellationToken token) {
    return {&engine(),           getTime,         timeWait, timePlacement, waitPourc,
            &curveOr(thisAnime), std::move(token)};
}

// The spans are read before this returns and the task receives its own lists, so unlike the
// targets of the position and scale tweens they need not outlive the call. Labels and buttons
// adjusted by KeepLegible change right here, ahead of the fade's first step.
void UiManager::ChangeColor(TransformList ArrayTrans, float timePlacement, Action thisAct,
                            float waitPourc, ColorList RemoveThis, ColorList OtherColor,
                            const platform::AnimationCurve* thisAnime,
                            platform::CancellationToken thisTok) {
    std::vector<Color> candidateList = candidates(RemoveThis, OtherColor);
    std::vector<fadeImage> images = imagesOf(ArrayTrans);
    std::vector<Color> chosen =
        chooseColors(ArrayTrans.size(), RemoveThis, OtherColor, candidateList, images);
    changeUiColor(std::move(images), std::move(chosen), std::move(candidateList),
                  fadeWith(timePlacement, waitPourc, thisAnime, std::move(thisTok)),
                  std::move(thisAct));
}

void UiManager::ChangeColor(Transform* thisTrans, float timePlacement, Action thisAct,
                            float waitPourc, ColorList RemoveThis, ColorList OtherColor,
                            const platform::AnimationCurve* thisAnime,
                            platform::CancellationToken thisTok) {
    std::vector<Color> candidateList = candidates(RemoveThis, OtherColor);
    fadeImage image;
    if (thisTrans != nullptr)
        image = {thisTrans->gameObject().WeakRef(), thisTrans->gameObject().GetComponent<Image>()};
    Color chosen{};
    if (candidateList.empty()) {
        engine().log().Error("No colour to choose from: the palette is empty");
        // Fading to the colour it already has shows no change but still runs thisAct at its usual
        // time.
        if (Image* i = image.get()) chosen = i->color;
    } else {
        auto index = static_cast<std::size_t>(
            engine().random().Range(0, static_cast<int>(candidateList.size())));
        if (Image* i = image.get()) {
            index = redrawFor(*i, candidateList, index);
            chosen = KeepLegible(*i, candidateList[index]);
        } else {
            chosen = candidateList[index];
        }
    }
    changeUiColor(std::move(image), chosen, std::move(candidateList),
                  fadeWith(timePlacement, waitPourc, thisAnime, std::move(thisTok)),
                  std::move(thisAct));
}

// Elements with a kept colour reuse it without a new draw or legibility check; the others draw
// from what is left. With four palette colours and two of three elements already holding
// unadjusted ones, the third chooses between the remaining two.
void UiManager::MenuColors(TransformList ArrayTrans, float timePlacement, Action thisAct,
                           platform::CancellationToken thisTok) {
    std::vector<fadeImage> images = imagesOf(ArrayTrans);
    std::vector<Color> chosen = takeList<Color>(typeid(Color), images.size());
    // Colours already kept by elements of this call are not drawn again for the others.
    std::vector<Color> taken = takeList<Color>(typeid(Color), images.size());
    for (const fadeImage& f : images)
        if (auto it = keptColors_.find(f.image); f.image != nullptr && it != keptColors_.end())
            taken.push_back(it->second);
    std::vector<Color> candidateList = candidates(taken, MenuColor);
    for (const fadeImage& f : images) {
        Image* image = f.get();
        if (image == nullptr) {
            // A placeholder that is not shown: it keeps the indexes aligned, and the fade stops at
            // its first step because of the missing image.
            chosen.push_back({});
            continue;
        }
        if (auto it = keptColors_.find(image); it != keptColors_.end()) {
            chosen.push_back(it->second);
            continue;
        }
        // The refill removes nothing, so colours already taken in this call may now repeat.
        if (candidateList.empty()) candidateList = candidates({}, MenuColor);
        if (candidateList.empty()) {
            engine().log().Error("No colour to choose from: the palette is empty");
            chosen.push_back(image->color);
            continue;
        }
        auto index = static_cast<std::size_t>(
            engine().random().Range(0, static_cast<int>(candidateList.size())));
        index = redrawFor(*image, candidateList, index);
        chosen.push_back(KeepLegible(*image, candidateList[index]));
        candidateList.erase(candidateList.begin() + static_cast<std::ptrdiff_t>(index));
        // Stores the colour after KeepLegible, so later openings get the legible one. It has to
        // happen inside the loop for groundOf to see it when a following element lies on this one.
        // The empty-palette path above stores nothing, leaving the element to be drawn another
        // time.
        keptColors_.emplace(image, chosen.back());
    }
    // This list goes back here because it is not handed to the task, which returns the other three
    // itself.
    giveBack(taken);
    changeUiColor(std::move(images), std::move(chosen), std::move(candidateList),
                  fadeWith(timePlacement, 100, nullptr, std::move(thisTok)), std::move(thisAct));
}

void UiManager::MenuColors(Transform* thisTrans, float timePlacement, Action thisAct) {
    // The span points at this call's own parameter, which works because the list version copies
    // what it needs before returning.
    MenuColors(TransformList(&thisTrans, 1), timePlacement, std::move(thisAct));
}

// The colour is used exactly as given: no candidate is drawn, no legibility adjustment is made and
// keptColors_ is not updated.
void UiManager::GoThisColor(TransformList ArrayTrans, Color thisColor, float timePlacement,
                            Action thisAct, float waitPourc) {
    goThisColor(imagesOf(ArrayTrans), thisColor, fadeWith(timePlacement, waitPourc, nullptr, {}),
                std::move(thisAct));
}

void UiManager::GoThisColor(Transform* thisTrans, Color thisColor, float timePlacement,
                            Action thisAct, float waitPourc) {
    fadeImage image;
    if (thisTrans != nullptr)
        image = {thisTrans->gameObject().WeakRef(), thisTrans->gameObject().GetComponent<Image>()};
    goThisColor(std::move(image), thisColor, fadeWith(timePlacement, waitPourc, nullptr, {}),
                std::move(thisAct));
}

void UiManager::ChangeColorInstant(TransformList ArrayTrans, ColorList RemoveThis,
                                   ColorList OtherColor) {
    SetInstantColor(ArrayTrans, RemoveThis, OtherColor);
}

void UiManager::ChangeColorInstant(Transform* thisTrans, ColorList RemoveThis,
                                   ColorList OtherColor) {
    SetInstantColor(thisTrans, RemoveThis, OtherColor);
}

void UiManager::SetInstantColor(TransformList ArrayTrans, ColorList RemoveThis,
                                ColorList OtherColor) {
    std::vector<Color> candidateList = candidates(RemoveThis, OtherColor);
    std::vector<fadeImage> images = imagesOf(ArrayTrans);
    std::vector<Color> chosen =
        chooseColors(ArrayTrans.size(), RemoveThis, OtherColor, candidateList, images);
    // Missing elements are skipped here and the rest are still coloured, unlike in a fade, where
    // one missing element stops them all.
    for (std::size_t i = 0; i < images.size(); ++i)
        if (Image* image = images[i].get()) image->color = chosen[i];
    giveBack(chosen);
    giveBack(images);
    giveBack(candidateList);
}

// With an empty palette the image keeps its colour and an error is logged; with no image nothing
// is drawn at all.
void UiManager::SetInstantColor(Transform* thisTrans, ColorList RemoveThis, ColorList OtherColor) {
    std::vector<Color> candidateList = candidates(RemoveThis, OtherColor);
    Image* image = thisTrans != nullptr ? thisTrans->gameObject().GetComponent<Image>() : nullptr;
    if (candidateList.empty())
        engine().log().Error("No colour to choose from: the palette is empty");
    else if (image != nullptr) {
        auto index = static_cast<std::size_t>(
            engine().random().Range(0, static_cast<int>(candidateList.size())));
        index = redrawFor(*image, candidateList, index);
        image->color = KeepLegible(*image, candidateList[index]);
    }
    giveBack(candidateList);
}

// Every argument is taken by value because the task outlives the call that started it. It ends
// when progress reaches 1 or when a std::exception is thrown by the wait, a missing image or
// thisAct; a callback not yet run by then is dropped.
platform::Task<> UiManager::changeUiColor(std::vector<fadeImage> images, std::vector<Color> chosen,
                                          std::vector<Color> candidateList, fadeSettings settings,
                                          Action thisAct) {
    float time = 0;
    bool failed = false;
    std::string failure;
    platform::Delay wait(settings.engine->scheduler(), settings.timeWait, settings.token);
    try {
        for (;;) {
            co_await wait;
            time += fadeStep(settings.getTime, settings.timePlacement);
            throwIfAnyGone(images);
            for (std::size_t i = 0; i < images.size(); ++i) {
                Image* image = images[i].get();
                // Each step blends from the current colour, not from the starting one, so the
                // curve applies to the distance left. With a linear curve and steps of 0.25, a
                // channel going from 0 to 1 passes 0.25, 0.625 and about 0.906 before the last
                // step sets it exactly.
                if (time < 1 && !checkColor(image->color, chosen[i]))
                    image->color = Color::LerpUnclamped(image->color, chosen[i],
                                                        settings.curve->Evaluate(time));
                else
                    image->color = chosen[i];
            }
            // Emptying thisAct as it is called makes it run once. With steps of 0.25 and waitPourc
            // 60 it runs in the third step, at 75. It comes before the end test so that a value of
            // 100 is still served in the last step.
            if (thisAct && time * 100 >= settings.waitPourc) std::exchange(thisAct, nullptr)();
            if (time >= 1) break;
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }
    if (failed) {
        settings.engine->log().Error(failure);
        settings.engine->log().Error("Catch Colors");
    }
    // Reached after a failed fade as well, so the lists go back to the pool either way.
    giveBack(images);
    giveBack(chosen);
    giveBack(candidateList);
}

// The same stepping as the list version for one image, but a failure logs just the fixed text and
// not the exception's message.
platform::Task<> UiManager::changeUiColor(fadeImage image, Color chosen,
                                          std::vector<Color> candidateList, fadeSettings settings,
                                          Action thisAct) {
    float time = 0;
    bool failed = false;
    platform::Delay wait(settings.engine->scheduler(), settings.timeWait, settings.token);
    try {
        for (;;) {
            co_await wait;
            time += fadeStep(settings.getTime, settings.timePlacement);
            Image* i = image.get();
            if (i == nullptr) imageGone();
            if (time < 1 && !checkColor(i->color, chosen))
                i->color = Color::LerpUnclamped(i->color, chosen, settings.curve->Evaluate(time));
            else
                i->color = chosen;
            if (thisAct && time * 100 >= settings.waitPourc) std::exchange(thisAct, nullptr)();
            if (time >= 1) break;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    giveBack(candidateList);
    if (failed) settings.engine->log().Error("Catch Color");
}

// Blends from the current colour at each step like changeUiColor, but without the checkColor
// shortcut: the exact colour is set in the last step alone.
platform::Task<> UiManager::goThisColor(std::vector<fadeImage> images, Color thisColor,
                                        fadeSettings settings, Action thisAct) {
    float time = 0;
    platform::Delay wait(settings.engine->scheduler(), settings.timeWait, settings.token);
    try {
        for (;;) {
            co_await wait;
            time += fadeStep(settings.getTime, settings.timePlacement);
            throwIfAnyGone(images);
            for (const fadeImage& f : images) {
                Image* image = f.get();
                image->color = time < 1 ? Color::LerpUnclamped(image->color, thisColor,
                                                               settings.curve->Evaluate(time))
                                        : thisColor;
            }
            if (thisAct && time * 100 >= settings.waitPourc) std::exchange(thisAct, nullptr)();
            if (time >= 1) break;
        }
    } catch (const std::exception&) {
        // This fade ends silently.
    }
    giveBack(images);
}

// Has no pooled list to return, so nothing is left to do after the loop, whether it finished or
// failed.
platform::Task<> UiManager::goThisColor(fadeImage image, Color thisColor, fadeSettings settings,
                                        Action thisAct) {
    float time = 0;
    platform::Delay wait(settings.engine->scheduler(), settings.timeWait, settings.token);
    try {
        for (;;) {
            co_await wait;
            time += fadeStep(settings.getTime, settings.timePlacement);
            Image* i = image.get();
            if (i == nullptr) imageGone();
            i->color =
                time < 1 ? Color::LerpUnclamped(i->color, thisColor, settings.curve->Evaluate(time))
                         : thisColor;
            if (thisAct && time * 100 >= settings.waitPourc) std::exchange(thisAct, nullptr)();
            if (time >= 1) break;
        }
    } catch (const std::exception&) {
        // This fade ends silently.
    }
}

}  // namespace lanefall
