#include "menus/OverMenu.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "audio/SongLibrary.hpp"
#include "core/GameType.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "menus/ContainerDetail.hpp"
#include "menus/ModeMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"
#include "platform/Image.hpp"
#include "platform/Templates.hpp"
#include "platform/Text.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

OverMenu::OverMenu() {
    RegisterOperation("Replay", [this] { Replay(); });
    RegisterOperation("BackHome", [this] { BackHome(); });
}

void OverMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    config.Read("NotPerfectImg", NotPerfectImg);
    config.Read("PerfectImg", PerfectImg);
    Perfect = &config.RequiredNode("Perfect");
    TotalScore = &config.RequiredElement<platform::Text>("TotalScore", "text");
    AllButton = config.Transforms("AllButton");
    if (AllButton.empty()) config.Fail("AllButton needs at least one element");
    ScoreType = config.Elements<platform::Text>("ScoreType", "text");
    auto text = [&config](std::string_view key) {
        return config.Has(key) ? &config.RequiredElement<platform::Text>(key, "text") : nullptr;
    };
    Title = text("Title");
    Cause = text("Cause");
    Stats = text("Stats");
    Songs = text("Songs");
    NewBest = config.Has("NewBest") ? &config.RequiredNode("NewBest") : nullptr;
    if (config.Has("PracticeLabel"))
        PracticeLabel = &config.RequiredElement<platform::Text>("PracticeLabel", "text");
    // One label per points value of a hit, 0 to 3.
    if (ScoreType.size() < 4) config.Fail("ScoreType needs four labels");
}

void OverMenu::InitializeUi() {
    getPos.assign(AllButton.size(), {});
    currScore.assign(ScoreType.size(), 0);
    thisMenu = std::make_shared<MenuToken>();
    thisMenu->ThisAction = [this] { CloseThis(); };
    getRect = {0, AllButton[0]->sizeDelta.y};
    for (std::size_t i = 0; i < AllButton.size(); ++i) getPos[i] = AllButton[i]->localPosition;
    setButton(false, AllButton);
}

void OverMenu::findLists() {
    DetailList.clear();
    auto* mode = dynamic_cast<ModeMenu*>(Manager::UI()->GetMenu(MenuType::Mode));
    if (mode == nullptr) return;
    for (ContainerDetail* panel : mode->AllContainer)
        if (std::find(DetailList.begin(), DetailList.end(), &panel->DetailList) == DetailList.end())
            DetailList.push_back(&panel->DetailList);
}

void OverMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    // Menus are created in file order, so the panels are looked up once they all exist.
    findLists();
    auto token = std::dynamic_pointer_cast<GameOverToken>(GetTok);
    getScores = token ? token->AllScore : std::vector<std::int32_t>{};
    // Perfect is every hit at the best grade, and at least one hit.
    checkPerfect = token && token->Perfect && !getScores.empty();
    playToke = token ? token->playToke : nullptr;
    checkSearch = token && token->searchData;
    if (!playToke) {
        // Without the game's token there is nothing to replay nor to record.
        if (token) engine().log().Error("OverMenu: game-over token without its game");
        playToke = std::make_shared<PlayModeToken>();
        checkSearch = false;
    }

    showWhatHappened(token.get());
    std::fill(currScore.begin(), currScore.end(), 0);
    for (platform::Text* label : ScoreType) label->text = "0";
    totalScore = 0;
    TotalScore->text = "0";

    if (PracticeLabel != nullptr) {
        PracticeLabel->gameObject().SetActive(playToke->Practice != 0);
        PracticeLabel->text =
            "Practice " + std::to_string(playToke->Practice) + " %: no record kept";
    }

    if (playToke->CustomMusique) {
        Perfect->SetActive(true);
        auto* marker = Perfect->GetComponentInChildren<platform::Image>(true);
        if (marker != nullptr) marker->sprite = checkPerfect ? PerfectImg : NotPerfectImg;
    } else {
        Perfect->SetActive(false);
    }

    UiManager& ui = *Manager::UI();
    ui.randPos(AllButton, getRect, true);
    ui.MenuColors(AllButton, timePlacement);
    ui.UisPosition(AllButton, getPos, timePlacement, [this] { enableButton(); });
}

void OverMenu::showWhatHappened(const GameOverToken* token) {
    const GameEnd end = token != nullptr ? token->End : GameEnd::Quit;
    if (NewBest != nullptr) NewBest->SetActive(false);
    if (Title != nullptr) Title->text = end == GameEnd::SongCleared ? "Song cleared" : "Game over";
    if (Cause != nullptr) {
        switch (end) {
            case GameEnd::MissedBeat:
                Cause->text = "Missed a beat";
                break;
            case GameEnd::StrayPress:
                Cause->text = "Pressed with nothing to hit";
                break;
            default:
                Cause->text.clear();
                break;
        }
    }
    if (Stats != nullptr) {
        // Accuracy: the points scored out of 3 per hit.
        long points = 0;
        for (std::int32_t p : getScores) points += p;
        std::string line = "Best combo " + std::to_string(token != nullptr ? token->BestCombo : 0);
        if (const long most = static_cast<long>(getScores.size()) * 3; most > 0)
            line += "   Accuracy " + std::to_string((points * 100 + most / 2) / most) + "%";
        Stats->text = line;
    }
    if (Songs != nullptr) {
        std::string line;
        const std::vector<std::string>& names =
            playToke->CustomPath && !playToke->Title.empty() ? std::vector{playToke->Title}
                                                             : playToke->MusicName;
        constexpr std::size_t kShown = 3;
        for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
            line += (i == 0 ? "" : ", ") + names[i];
        if (names.size() > kShown)
            line += " and " + std::to_string(names.size() - kShown) + " more";
        Songs->text = line.empty() ? std::string() : "Songs: " + line;
    }
}

void OverMenu::enableButton() {
    setButton(true, AllButton);
    Manager::UI()->CloseMenu(MenuType::Play);
    scoreCalcul(this, alive_);
}

platform::Task<> OverMenu::scoreCalcul(OverMenu* self, std::weak_ptr<const char> life) {
    const std::vector<std::int32_t> scores = self->getScores;
    // Paced by time, not by frames: a tenth of a second a hit, the whole tally within one
    // second, however many hits and however slow the frames.
    const double step =
        std::min(0.1, 1.0 / static_cast<double>(std::max<std::size_t>(scores.size(), 1)));
    const double start = self->engine().Time();
    std::size_t counted = 0;
    while (counted < scores.size()) {
        co_await platform::Delay(1);
        if (life.expired()) co_return;
        const double due = (self->engine().Time() - start) / step + 1e-4;
        const std::size_t until = std::min(scores.size(), static_cast<std::size_t>(due));
        for (; counted < until; ++counted) self->countHit(scores[counted]);
    }
    self->checkMaxScore();
}

void OverMenu::countHit(std::int32_t points) {
    // A points value without a label is the play screen's fault; it is left out of the tally.
    if (points < 0 || static_cast<std::size_t>(points) >= ScoreType.size()) {
        engine().log().Error("OverMenu: hit with points " + std::to_string(points) +
                             " has no label");
        return;
    }
    const auto k = static_cast<std::size_t>(points);
    ++currScore[k];
    ScoreType[k]->text = std::to_string(currScore[k]);
    totalScore += HitScore(points);
    TotalScore->text = std::to_string(totalScore);
}

void OverMenu::checkMaxScore() {
    if (playToke->CustomPath)
        SongLibrary::RecordTotal(engine().settings(), playToke->LibraryName, totalScore,
                                 SongLevelFromName(playToke->LibraryLevel));
    if (!checkSearch) return;
    platform::SettingsStore& store = engine().settings();
    const bool best = SettingsKeys::WriteBestTotal(store, playToke->ThisMode, totalScore);
    if (NewBest != nullptr) NewBest->SetActive(best);

    if (DetailList.empty()) return;
    auto found = std::find_if(DetailList.begin(), DetailList.end(), [&](const DetailScriptable* d) {
        return d->ThisType == playToke->ThisMode;
    });
    DetailScriptable& list = found != DetailList.end() ? **found : *DetailList.front();

    const std::size_t played = std::min(playToke->CategorieName.size(), playToke->MusicName.size());
    for (AllDetail& song : list.AllDetail) {
        for (std::size_t k = 0; k < played; ++k) {
            if (song.CategorieName != playToke->CategorieName[k] ||
                song.AudioName != playToke->MusicName[k])
                continue;
            if (song.UnLock && playToke->CustomMusique) {
                if (song.Score < totalScore) song.Score = totalScore;
                if (!song.Perfect && checkPerfect) song.Perfect = true;
            }
            song.UnLock = true;
            SettingsKeys::WriteSongRecord(store, engine().log(), list);
            break;
        }
    }
}

void OverMenu::Replay() {
    if (!IsActive) return;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    IsActive = false;
    ui.DisplayMenu(MenuType::Play, playToke);
}

void OverMenu::BackHome() {
    if (!IsActive) return;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    IsActive = false;
    ui.LaunchTransition(MenuType::Home, thisMenu);
}

void OverMenu::CloseThis() {
    setButton(false, AllButton);
    UiParent::CloseThis();
}

}  // namespace lanefall
