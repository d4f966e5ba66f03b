#include "app/GameReport.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>

#include "app/SceneView.hpp"
#include "core/EventManager.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "menus/OverMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/store/FileIo.hpp"
#include "ui/PlayModeToken.hpp"

namespace lanefall {

namespace {

// The level a game is on: a game on a chosen song plays its token's level.
std::int32_t levelOf(const PlayMenu& play) {
    if (play.flow().customMusic)
        if (const auto* token = dynamic_cast<const PlayModeToken*>(play.flow().GetLastTok.get()))
            return token->Level;
    return play.flow().currLvl;
}

}  // namespace

GameReport::~GameReport() {
    if (listening_ && Manager::Event() != nullptr)
        Manager::Event()->UnRegister<GameTypeEvent>(this, &GameReport::onGameOver);
}

void GameReport::listen() {
    if (listening_ || Manager::Event() == nullptr) return;
    Manager::Event()->Register<GameTypeEvent>(this, &GameReport::onGameOver);
    listening_ = true;
}

// Raised by the miss, by a press with nothing to hit and by the end of a chosen song; which one
// it was shows in the obstacles at that moment.
void GameReport::onGameOver(GameTypeEvent&) {
    if (!playing_ || lossSeen_) return;
    const auto* play = view::OpenMenu<PlayMenu>(MenuType::Play);
    if (play == nullptr) return;
    lossSeen_ = true;
    lossCause_ = "song_end";
    pressedOn_ = nullptr;
    for (const PlayMenu::infoObs& obs : play->spawns().allObj) {
        const ObsData& o = *obs.ThisData;
        float away =
            platform::Vector3::Distance(obs.ThisObj->transform().localPosition, o.Destination);
        // One that a slide in flight was pressed to hit is not missed, whatever its distance.
        if (o.IsActive && o.CheckDetect && o.AimedBy == 0 && away > o.SizeTarget) {
            lossCause_ = "miss";
            return;
        }
    }
    // A press on an obstacle that cannot be hit stops it right after the loss is raised.
    if (!play->spawns().allObj.empty() && play->spawns().allObj.front().ThisData->IsActive &&
        !play->spawns().allObj.front().ThisData->CheckDetect)
        pressedOn_ = play->spawns().allObj.front().ThisData;
}

void GameReport::Observe(platform::Engine& engine) {
    frames_ = engine.FrameCount();
    listen();
    const auto* play = view::OpenMenu<PlayMenu>(MenuType::Play);
    const bool ready = play != nullptr && play->marker().canMove;
    if (ready && !wasReady_) {
        if (playing_ && games_.back().end.empty()) games_.back().end = "quit";
        Game game;
        game.mode = std::string(GameTypeName(play->flow().gameMode));
        game.startLevel = levelOf(*play);
        game.levels.push_back(game.startLevel);
        game.practice = play->scoring().practice;
        game.noFail = play->scoring().noFail;
        games_.push_back(std::move(game));
        playing_ = true;
        wasOver_ = false;
        lossSeen_ = false;
        seenHits_ = 0;
        songFirstHit_ = 0;
        requests_ = 0;
        lastWave_ = play->flow().currWave;
        lastLevel_ = play->flow().currLvl;
    }
    wasReady_ = ready;
    if (playing_ && play != nullptr) follow(*play);
    if (playing_ && view::OpenMenu(MenuType::Over) != nullptr && wasOver_) {
        // The result has been handed over: the tally takes it from here.
        const auto* over = dynamic_cast<const OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
        Game& game = games_.back();
        if (over != nullptr) {
            game.perfect = over->checkPerfect;
            // The menu's list is the one that counts; frames are known for what was watched.
            if (over->getScores.size() != game.hits.size()) {
                game.hits.clear();
                for (std::size_t i = 0; i < over->getScores.size(); ++i)
                    game.hits.push_back({over->getScores[i], 0,
                                         i < over->getErrors.size() ? over->getErrors[i] : 0});
            }
        }
        tallying_ = games_.size() - 1;
        playing_ = false;
    }
    followTally();
}

void GameReport::follow(const PlayMenu& play) {
    Game& game = games_.back();
    if (levelOf(play) != game.levels.back()) game.levels.push_back(levelOf(play));

    if (play.flow().customMusic && play.flow().getCatName.empty()) {
        // The player's own song has no category; its name is its file's.
        for (std::size_t i = game.songs.size(); i < play.flow().getMusic.size(); ++i)
            game.songs.push_back(
                {std::nullopt, std::filesystem::path(play.flow().getMusic[i]).filename().string(),
                 0});
    } else {
        const std::size_t named =
            std::min(play.flow().getMusic.size(), play.flow().getCatName.size());
        for (std::size_t i = game.songs.size(); i < named; ++i)
            game.songs.push_back({play.flow().getCatName[i], play.flow().getMusic[i], 0});
    }
    // Each song asked for counts one more wave of its level.
    if ((play.flow().currWave != lastWave_ || play.flow().currLvl != lastLevel_) &&
        play.flow().currWave >= 1) {
        if (requests_ < game.songs.size()) {
            game.songs[requests_].frame = frames_;
            game.songs[requests_].travel = play.spawns().timeDest;
        }
        ++requests_;
        songFirstHit_ = game.hits.size();
    }
    lastWave_ = play.flow().currWave;
    lastLevel_ = play.flow().currLvl;

    const std::size_t now = play.scoring().listCurrScore.size();
    if (now < seenHits_) {
        // Emptied: at a song's end the points are kept; a continue drops the lost song's.
        if (wasOver_ && !play.flow().gameOver)
            game.hits.erase(game.hits.begin() + static_cast<std::ptrdiff_t>(songFirstHit_),
                            game.hits.end());
        songFirstHit_ = game.hits.size();
        seenHits_ = 0;
    }
    // A hit counts at the press that was judged, not at the end of the slide it started.
    for (std::size_t i = seenHits_; i < now; ++i)
        game.hits.push_back(
            {play.scoring().listCurrScore[i], play.scoring().judgedFrame,
             i < play.scoring().listCurrError.size() ? play.scoring().listCurrError[i] : 0});
    seenHits_ = now;
    game.misses = play.scoring().practiceMisses;
    game.strayPresses = play.scoring().strayPresses;
    game.perfect = play.scoring().checkPerfect && !game.hits.empty();

    if (play.flow().gameOver && !wasOver_) {
        if (pressedOn_ != nullptr && !pressedOn_->IsActive) lossCause_ = "press";
        game.end = lossSeen_ ? lossCause_ : (play.flow().customMusic ? "song_end" : "miss");
    } else if (!play.flow().gameOver && wasOver_) {
        // The lost song is asked for again, from its start.
        if (requests_ >= 1 && requests_ <= game.songs.size())
            game.songs[requests_ - 1].frame = frames_;
        game.continued = true;
        game.end.clear();
        lossSeen_ = false;
    }
    wasOver_ = play.flow().gameOver;
}

void GameReport::followTally() {
    if (!tallying_) return;
    const auto* over = dynamic_cast<const OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
    if (over == nullptr) return;
    const int counted = std::accumulate(over->currScore.begin(), over->currScore.end(), 0);
    if (static_cast<std::size_t>(counted) < over->getScores.size()) return;
    games_[*tallying_].total = over->totalScore;
    ++finished_;
    tallying_.reset();
}

void GameReport::Finish(std::uint64_t frames) {
    frames_ = frames;
    if (playing_ && games_.back().end.empty()) games_.back().end = "quit";
}

platform::Json GameReport::ToJson() const {
    platform::Json out;
    out["frames"] = frames_;
    out["games"] = platform::Json::array();
    for (const Game& g : games_) {
        platform::Json game;
        game["mode"] = g.mode;
        game["start_level"] = g.startLevel;
        game["levels"] = g.levels;
        platform::Json songs = platform::Json::array();
        for (const Song& s : g.songs)
            songs.push_back(
                {{"category", s.category ? platform::Json(*s.category) : platform::Json(nullptr)},
                 {"name", s.name},
                 {"frame", s.frame},
                 {"travel", std::round(static_cast<double>(s.travel) * 1000) / 1000}});
        game["songs"] = std::move(songs);
        platform::Json hits = platform::Json::array(), frames = platform::Json::array(),
                       errors = platform::Json::array();
        for (const Hit& h : g.hits) {
            hits.push_back(h.points);
            frames.push_back(h.frame);
            // To a hundredth of a millisecond: the figures a script compares, not float noise.
            errors.push_back(std::round(static_cast<double>(h.errorMs) * 100) / 100 + 0.0);
        }
        game["hits"] = std::move(hits);
        game["hit_frames"] = std::move(frames);
        game["hit_errors_ms"] = std::move(errors);
        game["misses"] = g.misses;
        game["stray_presses"] = g.strayPresses;
        game["total"] = g.total ? platform::Json(*g.total) : platform::Json(nullptr);
        game["perfect"] = g.perfect;
        game["end"] = g.end.empty() ? "quit" : g.end;
        game["continued"] = g.continued;
        game["practice"] = g.practice != 0 ? platform::Json(g.practice) : platform::Json(nullptr);
        game["no_fail"] = g.noFail;
        out["games"].push_back(std::move(game));
    }
    return out;
}

bool GameReport::Write(const std::filesystem::path& path, std::string& why) const {
    // A song's file name may be Latin-1 bytes; strict UTF-8 would throw at the end of the run.
    const std::string text =
        ToJson().dump(2, ' ', false, platform::Json::error_handler_t::replace) + "\n";
    if (path == "-") {
        if (!(std::cout << text << std::flush)) {
            why = "cannot write to standard output";
            return false;
        }
        return true;
    }
    why = platform::ReplaceFileWith(path, text);
    return why.empty();
}

}  // namespace lanefall
