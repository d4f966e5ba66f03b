/*
 * Pages a song list through three rows, with index holding the list position of the top row and
 * setMusic redrawing the rows from there. Configure loads the list and finds the row objects.
 * InitContainer has to follow, because it creates the token and the two slide positions that the
 * other methods use. UseContainer goes back to the first song and slides the panel between
 * StartPos and NewPos. A row's song is index plus the row's number, both for starting a game and
 * for telling ModeMenu which song a button stands for.
 */
#include "menus/ContainerDetail.hpp"

#include <exception>
#include <string>

#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "gameplay/GameManger.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/Assets.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/scene/Transform.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

// A mode by its value or by its name.
bool readMode(const platform::Json& value, GameType& out) {
    if (value.is_string()) {
        std::optional<GameType> named = GameTypeFromName(value.get<std::string>());
        if (named) out = *named;
        return named.has_value();
    }
    // Compared in 64 bits, so 4294967296 is not narrowed to 0 and taken for a mode. A fraction or
    // another JSON type matches nothing and leaves out as it was.
    for (GameType t : kGameTypes) {
        if (value.is_number_integer() && value.get<std::int64_t>() == static_cast<int>(t)) {
            out = t;
            return true;
        }
    }
    return false;
}

// The asset's name: its reference's last part.
std::string assetName(const std::string& ref) {
    const auto slash = ref.find_last_of('/');
    return slash == std::string::npos ? ref : ref.substr(slash + 1);
}

}  // namespace

ContainerDetail::ContainerDetail() {
    RegisterOperation("NextItem", [this] { NextItem(); });
    RegisterOperation("PreviousItem", [this] { PreviousItem(); });
    // The row number is part of the operation's name, from LaunchCustomMusic(0) to
    // LaunchCustomMusic(2). i is captured by value, as the callbacks outlive the loop.
    for (std::int32_t i = 0; i < 3; ++i)
        RegisterOperation("LaunchCustomMusic(" + std::to_string(i) + ")",
                          [this, i] { LaunchCustomMusic(i); });
}

void ContainerDetail::Configure(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    config.Read("startBack", startBack);
    config.Read("Standard", Standard);
    config.Read("Perfect", Perfect);

    std::string ref;
    if (!config.Read("DetailList", ref)) config.Fail("DetailList is required");
    try {
        const platform::Json& json = config.engine().assets().Load(ref);
        auto list = LoadDetailScriptable(assetName(ref), json.dump(), config.engine().log());
        // The code relies on Fail not returning: the next step takes the value out of list without
        // another test.
        if (!list) config.Fail("DetailList '" + ref + "' is not a song list");
        DetailList = std::move(*list);
    } catch (const platform::AssetError& e) {
        config.Fail("DetailList: " + std::string(e.what()));
    }

    if (config.Has("ThisType") && !readMode(config.Values().at("ThisType"), ThisType))
        config.Fail("ThisType is not a game mode");

    thisSlider = &config.RequiredElement<platform::Slider>("thisSlider", "slider");

    // The rows are the panel's first three children, each laid out as infoButton says.
    const platform::Transform& panel = config.self().transform();
    if (panel.childCount() < 3) config.Fail("the panel needs its three rows as first children");
    for (std::size_t i = 0; i < 3; ++i) {
        platform::Transform& row = *panel.GetChild(i);
        const std::string name = "row '" + row.gameObject().Name() + "'";
        if (row.childCount() < 4)
            config.Fail(name + " needs a name text, a score text, a marker image and a lock");
        infoButton& info = buttonsInfo[i];
        info.ThisButton = row.gameObject().GetComponent<platform::Button>();
        info.NameMusic = row.GetChild(0)->gameObject().GetComponent<platform::Text>();
        info.Score = row.GetChild(1)->gameObject().GetComponent<platform::Text>();
        info.PerfectImg = row.GetChild(2)->gameObject().GetComponent<platform::Image>();
        info.LockObj = &row.GetChild(3)->gameObject();
        if (info.ThisButton == nullptr) config.Fail(name + " has no button");
        if (info.NameMusic == nullptr || info.Score == nullptr)
            config.Fail(name + ": children 0 and 1 need texts");
        if (info.PerfectImg == nullptr) config.Fail(name + ": child 2 needs an image");
        // Unlike the pointers checked above, this one may stay null, so setMusic tests it before
        // each use.
        if (platform::Transform* details = row.Find("Details"))
            info.Details = details->gameObject().GetComponent<platform::Text>();
        allImg[i] = &row;
    }
    bindButtons(config);
}

void ContainerDetail::InitContainer() {
    // Comes before the rows are first filled, so they show the player's stored records.
    SettingsKeys::ReadSongRecord(engine().settings(), engine().log(), DetailList);
    setToken = std::make_shared<PlayModeToken>();
    tok = platform::CancellationSource();

    getSize = Manager::UI()->RectScreenSize.x * 0.5f;
    getSize2 = transform().sizeDelta.x * transform().localScale.x;
    // c turns the half width outwards, so the panel rests just past the screen's edge. With half a
    // screen of 960 and a panel 400 wide, startBack 1 gives 960 + 200 = 1160, and startBack -1
    // gives -960 - 200 = -1160.
    const float c = startBack > 0 ? -1.0f : 1.0f;
    const float offset = startBack * getSize - c * getSize2 / 2;
    transform().localPosition = {offset, 0, 0};

    thisSlider->SetMinValue(0);
    // The last top position that still fills the three rows: seven songs give 4, which shows songs
    // 4, 5 and 6. NextItem compares index with this limit, so it moves from 3 to 4 and then stops.
    thisSlider->SetMaxValue(static_cast<float>(songCount() - 3));

    StartPos = transform().localPosition;
    NewPos = StartPos - platform::Vector3{offset, 0, 0};
    gameObject().SetActive(false);
}

void ContainerDetail::UseContainer(bool enable, bool instant) {
    index = 0;
    // Ends what the last call may have left running, as does the StopRoutine below; two slides at
    // once would pull the panel to different places.
    tok.Cancel();
    UiManager& ui = *Manager::UI();
    if (checkAnim) ui.StopRoutine(checkAnim);
    if (instant && !enable) {
        transform().localPosition = StartPos;
        return;
    }
    tok = platform::CancellationSource();
    if (enable) {
        // Filled before the panel is switched on, so it does not appear with the page it was last
        // left on.
        setMusic(0);
        gameObject().SetActive(true);
        ui.MenuColors(allImg, timePlacement, {}, tok.Token());
        checkAnim = ui.UiPosition(&transform(), NewPos, timePlacement);
        ++nbrEnable;
    } else {
        // The panel must stay active while it slides, so switching it off is left to disableObj at
        // the end of the routine.
        checkAnim = ui.UiPosition(&transform(), StartPos, timePlacement, [this] { disableObj(); });
        --nbrEnable;
    }
    checkContainer = enable;
}

void ContainerDetail::disableObj() {
    // Shown again while sliding out: the show wins.
    if (nbrEnable != 0) return;
    gameObject().SetActive(false);
    if (checkContainer) {
        checkContainer = false;
        transform().localPosition = StartPos;
    }
}

std::int32_t ContainerDetail::songCount() const {
    return static_cast<std::int32_t>(DetailList.AllDetail.size());
}

// from must not be negative; callers pass 0 or an index they have kept in range. Rows past the end
// are blanked: with two songs and from at 0, the third row asks for song 2 and is cleared.
void ContainerDetail::setMusic(std::int32_t from) {
    thisSlider->SetValue(static_cast<float>(from));
    for (std::int32_t j = 0; j < 3; ++j) {
        infoButton& row = buttonsInfo[static_cast<std::size_t>(j)];
        const std::int32_t a = from + j;
        if (a < songCount()) {
            const AllDetail& song = DetailList.AllDetail[static_cast<std::size_t>(a)];
            row.PerfectImg->enabled = true;
            row.NameMusic->text = song.AudioName;
            row.Score->text = std::to_string(song.Score);
            row.LockObj->SetActive(!song.UnLock);
            row.PerfectImg->sprite = song.Perfect ? Perfect : Standard;
            if (row.Details != nullptr) row.Details->text = FactsLine(Facts(a));
        } else {
            if (row.Details != nullptr) row.Details->text.clear();
            row.NameMusic->text.clear();
            row.Score->text.clear();
            row.PerfectImg->enabled = false;
            row.LockObj->SetActive(false);
        }
    }
}

const SongFacts& ContainerDetail::Facts(std::int32_t at) {
    facts_.resize(DetailList.AllDetail.size());
    // An index outside the list, a negative one included, throws std::out_of_range here, before
    // the list is read unchecked below.
    std::optional<SongFacts>& kept = facts_.at(static_cast<std::size_t>(at));
    if (kept) return *kept;
    const AllDetail& song = DetailList.AllDetail[static_cast<std::size_t>(at)];
    const AllAudio* entry = Entry(at);
    const LevelScriptable* level = nullptr;
    // The loop does not stop at a match, so the last fitting level wins; with none, level stays
    // null.
    if (GameManger* game = Manager::Game())
        for (const LevelScriptable& l : game->AllLevel)
            if (l.ThisType == ThisType && l.LvlScript == song.Lvl) level = &l;
    // A song without a catalogue entry keeps an empty SongFacts, so it too is looked up only once.
    kept = entry != nullptr ? FactsOf(engine(), *entry, level) : SongFacts{};
    return *kept;
}

// Goes from channel to category to song name and gives null at the first one missing, so callers
// need a single test.
const AllAudio* ContainerDetail::Entry(std::int32_t at) const {
    if (at < 0 || at >= songCount()) return nullptr;
    const AllDetail& song = DetailList.AllDetail[static_cast<std::size_t>(at)];
    AudioManager* audio = Manager::Aud();
    if (audio == nullptr) return nullptr;
    auto channel = audio->AllMusics.find(AudioType::MBG);
    if (channel == audio->AllMusics.end()) return nullptr;
    const CategoryAudio* category = channel->second.MusicTarget.find(song.CategorieName);
    return category != nullptr ? category->find(song.AudioName) : nullptr;
}

const AllAudio* ContainerDetail::SongOn(const platform::Button* button) const {
    if (button == nullptr) return nullptr;
    for (std::size_t i = 0; i < buttonsInfo.size(); ++i) {
        if (buttonsInfo[i].ThisButton != button) continue;
        // With index at 4, the second row stands for song 5. Blank rows and locked songs give
        // null, so ModeMenu has nothing to preview on them.
        const std::int32_t at = index + static_cast<std::int32_t>(i);
        if (at >= songCount() || !DetailList.AllDetail[static_cast<std::size_t>(at)].UnLock)
            return nullptr;
        return Entry(at);
    }
    return nullptr;
}

void ContainerDetail::NextItem() {
    if (thisSlider->maxValue() > static_cast<float>(index)) setMusic(++index);
}

void ContainerDetail::PreviousItem() {
    if (index > 0) setMusic(--index);
}

void ContainerDetail::LaunchCustomMusic(std::int32_t indexButton) {
    const std::int32_t i = indexButton + index;
    // Blank rows keep their buttons, so a press can point past the end of the list and is dropped
    // here.
    if (i < 0 || i >= songCount()) return;
    const AllDetail& song = DetailList.AllDetail[static_cast<std::size_t>(i)];
    if (!song.UnLock) return;
    DetailList.CurrIndex = i;
    setToken->ThisMode = ThisType;
    setToken->CustomMusique = true;
    // The token is reused from launch to launch: assign replaces the earlier song with exactly
    // this one, while the practice settings ModeMenu wrote stay in place.
    setToken->MusicName.assign(1, song.AudioName);
    setToken->CategorieName.assign(1, song.CategorieName);
    setToken->Level = song.Lvl;
    Manager::UI()->DisplayMenu(MenuType::Play, setToken);
}

}  // namespace lanefall
