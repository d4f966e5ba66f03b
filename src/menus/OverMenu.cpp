/*
 * Shows how a game ended, tallies its hits and keeps the records. OpenThis copies the game-over
 * token into members, fills in the texts that are known at once and sends the buttons sliding in.
 * When the slide is over, enableButton turns the buttons on, closes the play screen and starts
 * scoreCalcul, which feeds the hits one by one to countHit. Only after the last hit does
 * checkMaxScore compare and store totalScore, because the total is not complete before. The hit
 * errors take a separate path through showTiming, which writes the mean and spread, may offer an
 * audio offset correction and draws the histogram.
 */
#include "menus/OverMenu.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "audio/SongLibrary.hpp"
#include "core/GameType.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "menus/ContainerDetail.hpp"
#include "menus/ModeMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/store/SettingsStore.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

OverMenu::OverMenu() {
    RegisterOperation("Replay", [this] { Replay(); });
    RegisterOperation("BackHome", [this] { BackHome(); });
    RegisterOperation("ApplyMeanOffset", [this] { ApplyMeanOffset(); });
}

void OverMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    config.Read("NotPerfectImg", NotPerfectImg);
    config.Read("PerfectImg", PerfectImg);
    Perfect = &config.RequiredNode("Perfect");
    TotalScore = &config.RequiredElement<platform::Text>("TotalScore", "text");
    AllButton = config.Transforms("AllButton");
    // InitializeUi reads the height of the first button, so an empty list must stop here.
    if (AllButton.empty()) config.Fail("AllButton needs at least one element");
    ScoreType = config.Elements<platform::Text>("ScoreType", "text");
    // A text the configuration lacks becomes null, and the code that fills it checks for that.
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
    MissCount = text("MissCount");
    Timing = text("Timing");
    Histogram = config.Has("Histogram") ? &config.RequiredNode("Histogram").transform() : nullptr;
    ApplyOffset =
        config.Has("ApplyOffset") ? &config.RequiredNode("ApplyOffset").transform() : nullptr;
    // showTiming and ApplyMeanOffset write to this text without a null check, so its absence has
    // to be caught here.
    if (ApplyOffset != nullptr &&
        ApplyOffset->gameObject().GetComponent<platform::Text>() == nullptr)
        config.Fail("ApplyOffset needs a text");
    config.Read("JudgementColor", JudgementColor);
    // The colours are indexed by grade, 0 to 3, and only the histogram uses them.
    if (Histogram != nullptr && JudgementColor.size() != 4)
        config.Fail("JudgementColor needs four colours, 0 to 3 points");
}

void OverMenu::InitializeUi() {
    getPos.assign(AllButton.size(), {});
    currScore.assign(ScoreType.size(), 0);
    // Handed to Home by BackHome: running its action closes this menu.
    thisMenu = std::make_shared<MenuToken>();
    thisMenu->ThisAction = [this] { CloseThis(); };
    getRect = {0, AllButton[0]->sizeDelta.y};
    // The layout's positions are saved before the first slide moves the buttons; every opening
    // brings them back to these.
    for (std::size_t i = 0; i < AllButton.size(); ++i) getPos[i] = AllButton[i]->localPosition;
    setButton(false, AllButton);
}

// Collects the address of each panel's song list, once even if two panels lead to the same one.
// Changes made through these pointers in checkMaxScore therefore reach the panels themselves.
// Without a mode menu the list stays empty and no song is marked.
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
    // A missing token, or one of another type, counts as a game without hits.
    getScores = token ? token->AllScore : std::vector<std::int32_t>{};
    getErrors = token ? token->AllError : std::vector<float>{};
    // Errors belong to hits one for one; a list that does not match is not shown.
    if (getErrors.size() != getScores.size()) getErrors.clear();
    // Perfect is every hit at the best grade, and at least one hit.
    checkPerfect = token && token->Perfect && !getScores.empty();
    playToke = token ? token->playToke : nullptr;
    checkSearch = token && token->searchData;
    if (!playToke) {
        // Without the game's token there is nothing to replay nor to record.
        if (token) engine().log().Error("OverMenu: game-over token without its game");
        // From here on playToke is never null, which the methods below rely on when they
        // dereference it unchecked.
        playToke = std::make_shared<PlayModeToken>();
        checkSearch = false;
    }

    // Reads getScores and playToke, so it has to follow the lines that set them.
    showWhatHappened(token.get());
    std::fill(currScore.begin(), currScore.end(), 0);
    for (platform::Text* label : ScoreType) label->text = "0";
    totalScore = 0;
    TotalScore->text = "0";

    if (PracticeLabel != nullptr) {
        // When both apply, the practice text is the one shown.
        PracticeLabel->gameObject().SetActive(playToke->Practice != 0 || playToke->NoFail);
        PracticeLabel->text =
            playToke->Practice != 0
                ? "Practice " + std::to_string(playToke->Practice) + " %: no record kept"
                : "No fail: no record kept";
    }

    // The award shows only for an award: a chosen song played to its end at the best grade.
    const bool perfectRun =
        playToke->CustomMusique && checkPerfect && token && token->End == GameEnd::SongCleared;
    Perfect->SetActive(perfectRun);
    if (auto* marker = Perfect->GetComponentInChildren<platform::Image>(true))
        marker->sprite = perfectRun ? PerfectImg : NotPerfectImg;
    // For a chosen song the flag now also demands that the song was cleared; other games keep the
    // token's answer. It must follow perfectRun, which is worked out from the earlier value.
    checkPerfect = perfectRun || (checkPerfect && !playToke->CustomMusique);
    showTiming(token.get());

    UiManager& ui = *Manager::UI();
    ui.randPos(AllButton, getRect, true);
    ui.MenuColors(AllButton, timePlacement);
    // The tally starts from this callback, so the counting is not missed while the buttons are
    // still moving.
    ui.UisPosition(AllButton, getPos, timePlacement, [this] { enableButton(); });
}

void OverMenu::showWhatHappened(const GameOverToken* token) {
    // Without a token the game counts as quit: the title says "Game over" and the cause stays
    // empty.
    const GameEnd end = token != nullptr ? token->End : GameEnd::Quit;
    // Hidden until checkMaxScore has the full total to compare.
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
        // A missed obstacle counts in the accuracy as a hit of no points.
        const long misses = token != nullptr ? token->Misses : 0;
        // Adding half the divisor rounds to the nearest percent. Hits of 3 and 2 points with one
        // miss give 5 of 9 points: (500 + 4) / 9 = 56. With neither hits nor misses the accuracy
        // is left out, which also avoids dividing by zero.
        if (const long most = (static_cast<long>(getScores.size()) + misses) * 3; most > 0)
            line += "   Accuracy " + std::to_string((points * 100 + most / 2) / most) + "%";
        if (token != nullptr && token->StrayPresses > 0)
            line += "   Stray presses " + std::to_string(token->StrayPresses);
        Stats->text = line;
    }
    if (Songs != nullptr) {
        std::string line;
        // A song from the player's own files goes by its title if it has one. The conditional
        // yields a temporary vector, kept alive by the reference until the block ends.
        const std::vector<std::string>& names = playToke->CustomPath && !playToke->Title.empty()
                                                    ? std::vector{playToke->Title}
                                                    : playToke->MusicName;
        constexpr std::size_t kShown = 3;
        for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
            line += (i == 0 ? "" : ", ") + names[i];
        // Five names come out as the first three followed by "and 2 more".
        if (names.size() > kShown)
            line += " and " + std::to_string(names.size() - kShown) + " more";
        Songs->text = line.empty() ? std::string() : "Songs: " + line;
    }
}

// The spread is the standard deviation over all hits, divided by their count and not by one less,
// so a single hit has a spread of 0. Errors of 10, 20 and 30 give a mean of 20 and a spread of
// about 8.2. Without errors the count is 0, which callers test before using the rest.
OverMenu::ErrorStats OverMenu::StatsOf(const std::vector<float>& errors) {
    ErrorStats stats;
    stats.count = errors.size();
    if (errors.empty()) return stats;
    double sum = 0;
    for (float e : errors) sum += e;
    stats.mean = sum / static_cast<double>(errors.size());
    double squares = 0;
    for (float e : errors) squares += (e - stats.mean) * (e - stats.mean);
    stats.spread = std::sqrt(squares / static_cast<double>(errors.size()));
    return stats;
}

void OverMenu::showTiming(const GameOverToken* token) {
    const std::int32_t misses = token != nullptr ? token->Misses : 0;
    if (MissCount != nullptr) MissCount->text = std::to_string(misses);
    const ErrorStats stats = StatsOf(getErrors);
    if (Timing != nullptr) {
        char line[96] = "";
        if (stats.count > 0) {
            const long mean = std::lround(stats.mean);
            const long spread = std::lround(stats.spread);
            // Tested after rounding, so a mean of 0.4 ms reads as on time and not as "0 ms late".
            if (mean == 0)
                std::snprintf(line, sizeof line, "On time on average, spread %ld ms", spread);
            else
                std::snprintf(line, sizeof line, "%ld ms %s on average, spread %ld ms",
                              std::labs(mean), mean > 0 ? "late" : "early", spread);
        }
        Timing->text = line;
    }
    // The audio offset moves the beats later for a positive value (as calibration keeps it):
    // late hits are mended by adding their mean.
    offsetOffer = 0;
    // A slowed song's errors are in its own slowed time, not the device's.
    const bool fullSpeed = playToke->Practice == 0 || playToke->Practice == 100;
    // The offer needs enough hits and a mean beyond the threshold, in either direction. Zero
    // stands for no offer throughout this menu.
    if (fullSpeed && stats.count >= kOffsetHits && std::abs(stats.mean) > kOffsetMs)
        offsetOffer = static_cast<std::int32_t>(std::lround(stats.mean));
    if (ApplyOffset != nullptr) {
        ApplyOffset->gameObject().SetActive(offsetOffer != 0);
        if (auto* image = ApplyOffset->gameObject().GetComponent<platform::Image>())
            image->raycastTarget = false;  // until the tally has run
        char line[96];
        // The sign is written separately as a true minus character, hence the absolute value: -12
        // would otherwise carry two signs.
        std::snprintf(line, sizeof line, "Apply %s%d ms to the audio offset",
                      offsetOffer < 0 ? "\u2212" : "+", std::abs(static_cast<int>(offsetOffer)));
        ApplyOffset->gameObject().GetComponent<platform::Text>()->text = line;
    }
    drawHistogram();
}

void OverMenu::drawHistogram() {
    if (Histogram == nullptr) return;
    // The bars are kept from one opening to the next, so those of the previous game are hidden
    // first.
    for (platform::Image* bar : bars) bar->gameObject().SetActive(false);
    if (getErrors.empty()) return;
    // Symmetric about 0, wide enough for the furthest hit, in whole bins.
    float widest = kBinMs * 4;
    for (float e : getErrors) widest = std::max(widest, std::abs(e));
    constexpr int kMostBins = 80;
    // A furthest error of 6.2 bins is rounded up to 7 a side, 14 in all. Beyond 40 a side the
    // range stops growing and the outer hits gather in the end bins.
    const int half = std::min(kMostBins / 2, static_cast<int>(std::ceil(widest / kBinMs)));
    const int bins = 2 * half;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    // The best grade seen in each bin colours it.
    std::vector<int> grade(static_cast<std::size_t>(bins), 0);
    for (std::size_t i = 0; i < getErrors.size(); ++i) {
        // Floor sends small early errors to the bin left of the middle, where a cast alone would
        // put them right of it. The clamp also catches an error exactly on the upper edge: with 4
        // bins a side, +4 bins gives index 8 and becomes 7.
        const int bin =
            std::clamp(static_cast<int>(std::floor(getErrors[i] / kBinMs)) + half, 0, bins - 1);
        ++counts[static_cast<std::size_t>(bin)];
        // Reading getScores with the same index is valid because OpenThis drops the errors when
        // the two sizes differ.
        grade[static_cast<std::size_t>(bin)] =
            std::max(grade[static_cast<std::size_t>(bin)], std::clamp(getScores[i], 0, 3));
    }
    // At least 1, as there is at least one error here, so the division for the bar height is
    // sound.
    const int most = *std::max_element(counts.begin(), counts.end());
    const platform::Vector2 area = Histogram->sizeDelta;
    const float width = area.x / static_cast<float>(bins);
    // Makes only the bars still lacking; a later game with fewer bins leaves the surplus hidden.
    while (bars.size() < static_cast<std::size_t>(bins)) {
        static const platform::Json kBar = platform::Json::parse(
            R"({"name": "Bar", "rect": {"size": [1, 1]}, "image": {"presses": false}})");
        platform::GameObject& made = engine().templates().Instantiate(kBar, Histogram, "OverMenu");
        made.SetActive(false);
        bars.push_back(made.GetComponent<platform::Image>());
    }
    for (int b = 0; b < bins; ++b) {
        const int n = counts[static_cast<std::size_t>(b)];
        if (n == 0) continue;
        platform::Image& bar = *bars[static_cast<std::size_t>(b)];
        platform::Transform& t = bar.gameObject().transform();
        // The fullest bin fills the height of the area. The minimum of 4 keeps a single hit
        // visible beside a very full bin.
        const float h = std::max(4.0f, area.y * static_cast<float>(n) / static_cast<float>(most));
        t.sizeDelta = {std::max(1.0f, width - 2), h};
        // Positions count from the centre of the area. With a width of 160 and 8 bins, bin 0 is
        // centred at -80 + 10 = -70. Half the bar's height is added so that all bars stand on the
        // bottom edge.
        t.localPosition = {-area.x / 2 + width * (static_cast<float>(b) + 0.5f),
                           -area.y / 2 + h / 2, 0};
        bar.color = JudgementColor[static_cast<std::size_t>(grade[static_cast<std::size_t>(b)])];
        bar.gameObject().SetActive(true);
    }
}

void OverMenu::ApplyMeanOffset() {
    if (!IsActive || offsetOffer == 0 || ApplyOffset == nullptr) return;
    platform::SettingsStore& store = engine().settings();
    // Added to the stored offset and not put in its place: 20 ms with hits 15 ms late on average
    // becomes 35.
    SettingsKeys::WriteAudioOffset(store, SettingsKeys::ReadAudioOffset(store) + offsetOffer);
    // Clearing the offer makes a second press do nothing, so the same mean is not added twice.
    offsetOffer = 0;
    if (auto* image = ApplyOffset->gameObject().GetComponent<platform::Image>())
        image->raycastTarget = false;
    char line[64];
    // Read back from the settings, so the text tells what is really stored.
    const int now = SettingsKeys::ReadAudioOffset(store);
    std::snprintf(line, sizeof line, "Audio offset is now %s%d ms", now < 0 ? "\u2212" : "+",
                  std::abs(now));
    ApplyOffset->gameObject().GetComponent<platform::Text>()->text = line;
}

void OverMenu::enableButton() {
    setButton(true, AllButton);
    // Pressable only from now on, and only if showTiming made an offer.
    if (ApplyOffset != nullptr && offsetOffer != 0)
        if (auto* image = ApplyOffset->gameObject().GetComponent<platform::Image>())
            image->raycastTarget = true;
    Manager::UI()->CloseMenu(MenuType::Play);
    scoreCalcul(this, alive_);
}

// Static, with the menu passed as a pointer, because the menu may be destroyed while the coroutine
// sleeps. The weak pointer tells whether it still exists.
platform::Task<> OverMenu::scoreCalcul(OverMenu* self, std::weak_ptr<const char> life) {
    // A copy of its own, so the loop's bounds do not depend on the member while it waits between
    // hits.
    const std::vector<std::int32_t> scores = self->getScores;
    // Paced by time, not by frames: a tenth of a second a hit, the whole tally within one
    // second, however many hits and however slow the frames.
    const double step =
        std::min(0.1, 1.0 / static_cast<double>(std::max<std::size_t>(scores.size(), 1)));
    const double start = self->engine().Time();
    std::size_t counted = 0;
    while (counted < scores.size()) {
        co_await platform::Delay(self->engine().scheduler(), 1);
        // Has to come right after the wait, before self is touched again.
        if (life.expired()) co_return;
        // The small addition makes up for rounding in the division: 2.99999 steps count as 3 and
        // not as 2.
        const double due = (self->engine().Time() - start) / step + 1e-4;
        const std::size_t until = std::min(scores.size(), static_cast<std::size_t>(due));
        // A slow frame may owe several hits; all of them are counted at once.
        for (; counted < until; ++counted) self->countHit(scores[counted]);
    }
    // Also reached without any hits, at once and with a total of 0.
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
    // The total adds HitScore of the points, while the accuracy line works with the points
    // themselves.
    totalScore += HitScore(points);
    TotalScore->text = std::to_string(totalScore);
}

void OverMenu::checkMaxScore() {
    // Practice and No fail keep nothing, the player's own songs included.
    if (playToke->CustomPath && playToke->Practice == 0 && !playToke->NoFail)
        SongLibrary::RecordTotal(engine().settings(), playToke->LibraryName, totalScore,
                                 SongLevelFromName(playToke->LibraryLevel));
    // Only the player's own songs are recorded above without this flag; best totals and song marks
    // need it.
    if (!checkSearch) return;
    platform::SettingsStore& store = engine().settings();
    // Stored before the song lists are looked at, so the best total is kept even when there are
    // none.
    const bool best = SettingsKeys::WriteBestTotal(store, playToke->ThisMode, totalScore);
    if (NewBest != nullptr) NewBest->SetActive(best);

    if (DetailList.empty()) return;
    auto found = std::find_if(DetailList.begin(), DetailList.end(), [&](const DetailScriptable* d) {
        return d->ThisType == playToke->ThisMode;
    });
    // If no list belongs to the mode played, the first one is used.
    DetailScriptable& list = found != DetailList.end() ? **found : *DetailList.front();

    // Category and name are compared as pairs, so the shorter of the two lists sets the limit.
    const std::size_t played = std::min(playToke->CategorieName.size(), playToke->MusicName.size());
    for (AllDetail& song : list.AllDetail) {
        for (std::size_t k = 0; k < played; ++k) {
            if (song.CategorieName != playToke->CategorieName[k] ||
                song.AudioName != playToke->MusicName[k])
                continue;
            // A song that was still locked is only unlocked by this game. Score and perfect mark
            // change only if it was unlocked before and chosen by the player: a score of 900 rises
            // to 1200, and a later 1000 leaves it there.
            if (song.UnLock && playToke->CustomMusique) {
                if (song.Score < totalScore) song.Score = totalScore;
                if (!song.Perfect && checkPerfect) song.Perfect = true;
            }
            song.UnLock = true;
            SettingsKeys::WriteSongRecord(store, engine().log(), list);
            // One match per song is enough. Going on could meet the same song again, now unlocked,
            // and give it a score from the very game that unlocked it.
            break;
        }
    }
}

void OverMenu::OnUpdate() {
    // The quick restart key plays the game again at once, as it restarts one in play.
    if (IsActive && engine().input().GetActionDown(platform::Action::QuickRestart)) Replay();
}

void OverMenu::Replay() {
    if (!IsActive) return;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    // Cleared before the play screen is asked for, so a second press or the restart key cannot
    // start the game twice. The same token goes back, so the game runs with the same choices.
    IsActive = false;
    ui.DisplayMenu(MenuType::Play, playToke);
}

void OverMenu::BackHome() {
    if (!IsActive) return;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    IsActive = false;
    // The token passed along holds the action that closes this menu, so nothing is closed here.
    ui.LaunchTransition(MenuType::Home, thisMenu);
}

void OverMenu::CloseThis() {
    setButton(false, AllButton);
    UiParent::CloseThis();
}

}  // namespace lanefall
