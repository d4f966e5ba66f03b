/*
 * Builds the level catalogue and lane templates from configuration, then serves levels and pooled
 * lanes to the game. Configure has to run before InitializeManager, which stores the addresses of
 * AllLevel and AllLine elements; resizing either vector afterwards would leave those pointers
 * dangling. Lanes go out through GetRandomLine and come back through StockLine: lineStock holds
 * the idle ones, lineMade counts all made. A miss reported by obsMover ends in gameOver unless
 * forgiveMiss accepts it.
 */
#include "gameplay/GameManger.hpp"

#include <algorithm>
#include <cmath>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/GameEvent.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/LineController.hpp"
#include "platform/Engine.hpp"

namespace lanefall {

void GameManger::Configure(const platform::ComponentConfig& config) {
    platform::Assets& assets = config.engine().assets();
    std::vector<std::string> levels;
    config.Read("AllLevel", levels);
    AllLevel.clear();
    for (const std::string& ref : levels) {
        try {
            AllLevel.push_back(LevelFromJson(ref, assets.Load(ref)));
        } catch (const std::exception& e) {
            config.Fail(e.what());
        }
    }
    config.Read("MaxLvl", MaxLvl);
    std::vector<std::string> lines;
    config.Read("AllLine", lines);
    AllLine.clear();
    for (const std::string& ref : lines) {
        const platform::Json* node = nullptr;
        try {
            node = &assets.Load(ref);
        } catch (const std::exception& e) {
            config.Fail(e.what());
        }
        // The lane's start, target and holder are its first three children.
        auto comps = node->find("components");
        auto kids = node->find("children");
        if (comps == node->end() || !comps->contains("LineController") || kids == node->end() ||
            !kids->is_array() || kids->size() < 3)
            config.Fail("lane template " + ref +
                        " needs a LineController and three children (start, target, holder)");
        // Only a pointer to the node is kept, so the loaded asset must outlive the templates made
        // from it.
        AllLine.push_back({ref, node});
    }
}

void GameManger::InitializeManager() {
    orderScriptable.clear();
    lineStock.clear();
    lineMade.clear();
    for (const LaneTemplate& t : AllLine) lineStock.try_emplace(&t);
    for (GameType type :
         {GameType::Standard, GameType::GodMode, GameType::BlackWhith, GameType::Infini}) {
        if (orderScriptable.contains(type)) continue;
        auto& table = orderScriptable[type];
        for (const LevelScriptable& level : AllLevel) {
            if (level.ThisType != type) continue;
            // The configured MaxLvl is a floor: 10 stays 10 with levels up to 8, and becomes 12
            // when a level 12 exists.
            MaxLvl = std::max(MaxLvl, level.LvlScript);
            table.try_emplace(level.LvlScript, &level);  // the first one wins
        }
    }
    obsMover.onMiss = [this](ObsData& missed) {
        // With no forgiveMiss set, the first miss ends the game.
        if (!forgiveMiss || !forgiveMiss(missed)) gameOver();
    };
    obsMover.frames = &engine();
    engine().AddSystem(obsMover);
}

void GameManger::OnDestroy() {
    // The engine was given a reference to this object's own member, so it has to let go before the
    // member is destroyed.
    engine().RemoveSystem(obsMover);
}

const LevelScriptable* GameManger::GetLevel(std::int32_t thisLvl, GameType thisType) {
    auto table = orderScriptable.find(thisType);
    if (table == orderScriptable.end()) return listScriptable;
    auto level = table->second.find(thisLvl);
    // A hit is remembered for later misses: after level 3, asking a three-level mode for level 4
    // gives level 3 again. The result is null if no lookup has succeeded yet.
    if (level != table->second.end()) listScriptable = level->second;
    return listScriptable;
}

platform::GameObject* GameManger::GetRandomLine() {
    if (AllLine.empty()) return nullptr;
    // The last template is never drawn: [0, n - 1), and 0 when there is one.
    int index = engine().random().Range(0, static_cast<int>(AllLine.size()) - 1);
    const LaneTemplate* chosen = &AllLine[static_cast<std::size_t>(index)];
    auto stock = lineStock.find(chosen);
    if (stock == lineStock.end()) return nullptr;
    if (stock->second.empty()) return &makeLine(*chosen);
    // Lanes are taken from the back, where StockLine puts them, so the one returned last is reused
    // first.
    platform::GameObject* lane = stock->second.back();
    lane->SetActive(true);
    stock->second.pop_back();
    return lane;
}

platform::GameObject& GameManger::makeLine(const LaneTemplate& chosen) {
    platform::GameObject& lane =
        engine().templates().Instantiate(*chosen.node, nullptr, chosen.ref);
    // The lane remembers its template, which is how StockLine finds the stock it belongs to.
    if (auto* line = lane.GetComponent<LineController>()) line->PrefabObj = &chosen;
    ++lineMade[&chosen];
    // Obstacles come and go under the holder (child 2) all game: room now for more than a lane
    // ever holds.
    if (lane.transform().childCount() >= 3) lane.transform().GetChild(2)->ReserveChildren(64);
    return lane;
}

void GameManger::StockLines(std::int32_t count) {
    // Only the templates GetRandomLine can draw.
    const std::size_t drawn = AllLine.size() > 1 ? AllLine.size() - 1 : AllLine.size();
    for (std::size_t i = 0; i < drawn; ++i) {
        const LaneTemplate& t = AllLine[i];
        auto stock = lineStock.find(&t);
        if (stock == lineStock.end()) continue;
        std::vector<platform::GameObject*>& lanes = stock->second;
        lanes.reserve(static_cast<std::size_t>(std::max(count, 0)));
        // Handed out after the lanes already stocked and in the order made, as lanes made on
        // demand would be.
        std::size_t before = lanes.size();
        // lineMade includes lanes in play: with a count of 5, two in play and one idle, only two
        // more are made.
        while (lineMade[&t] < count) {
            platform::GameObject& lane = makeLine(t);
            lane.SetActive(false);
            lanes.push_back(&lane);
        }
        // Puts the new lanes in front, in reverse, because lanes are taken from the back. With A
        // stocked and B and C made, the list goes from A B C to A C B, then to C B A, and is
        // handed out as A, B, C.
        std::reverse(lanes.begin() + static_cast<std::ptrdiff_t>(before), lanes.end());
        std::rotate(lanes.begin(), lanes.begin() + static_cast<std::ptrdiff_t>(before),
                    lanes.end());
    }
}

std::int32_t GameManger::MostLines(GameType thisType) const {
    std::int32_t most = 0;
    for (const LevelScriptable& level : AllLevel)
        if (level.ThisType == thisType) most = std::max(most, level.InfoLevel.NbrSpawner);
    return most;
}

std::size_t GameManger::MostInFlight(GameType thisType) const {
    // A travel time of 2 over a spawn time of 0.5 gives 4, and 8 with the margin below. The 0.05
    // floor keeps a zero or tiny MaxFrequence from dividing by zero or asking for a huge count.
    double most = 0;
    for (const LevelScriptable& level : AllLevel)
        if (level.ThisType == thisType)
            most = std::max(most, static_cast<double>(level.InfoLevel.TimeToDestination) /
                                      std::max(0.05, static_cast<double>(level.MaxFrequence)));
    return static_cast<std::size_t>(std::ceil(most)) + 4;
}

void GameManger::StockLine(platform::GameObject* thisLine) {
    if (thisLine == nullptr) return;
    thisLine->SetActive(false);
    auto* line = thisLine->GetComponent<LineController>();
    if (line == nullptr) return;
    // A lane whose template is not in lineStock is hidden but not pooled.
    auto stock = lineStock.find(static_cast<const LaneTemplate*>(line->PrefabObj));
    if (stock != lineStock.end()) stock->second.push_back(thisLine);
}

void GameManger::gameOver() {
    std::shared_ptr<GameTypeEvent> evnt;
    if (GarbageManager* pool = Manager::Garbage())
        evnt = pool->GetGarbaClass<GameTypeEvent>(typeid(GameTypeEvent));
    // The event is still raised when there is no pool or the pool gives nothing.
    if (!evnt) evnt = std::make_shared<GameTypeEvent>();
    evnt->Raise();
    if (AudioManager* aud = Manager::Aud()) {
        aud->CloseAudio(AudioType::MBG, 2, true);
        if (aud->GetMidi != nullptr) aud->GetMidi->StopSong();
    }
    // Handed back only after Raise has returned, whether it was borrowed or made here.
    if (GarbageManager* pool = Manager::Garbage()) pool->AddGarbageClass(evnt);
}

}  // namespace lanefall
