/*
 * Beats pass through two stages: newSpawn filters them by elapsed time and counts them as pending,
 * then spawnStep uses up at most one per call and may launch an obstacle through spawnObs. Each
 * launch either extends the current chain, keeping lane and colour, or draws both anew. Obstacles
 * move between the in-play queue and the idle list, and a new one is instantiated only when the
 * idle list is empty or being stocked. Configure must come before Initialize, which reads the
 * template.
 */
#include "gameplay/PlaySpawner.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/Manager.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayLanes.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void PlaySpawner::Configure(const platform::ComponentConfig& config) {
    eng_ = &config.engine();
    if (!config.Read("prefabObs", prefabObsRef)) config.Fail("needs prefabObs");
    try {
        prefabObs = &eng_->assets().Load(prefabObsRef);
    } catch (const std::exception& e) {
        config.Fail(e.what());
    }
    // Checked here because spawning and takeOff use ThisData without testing it for null.
    auto comps = prefabObs->find("components");
    if (comps == prefabObs->end() || !comps->contains("ObsData"))
        config.Fail("obstacle template " + prefabObsRef + " needs an ObsData");
}

void PlaySpawner::Initialize(std::size_t paletteSize) {
    garbageObs.clear();
    allObj.clear();
    saveColor.clear();
    saveColor.reserve(paletteSize);
    // Spawning and hits run every frame: room for them now, not mid-game.
    allObj.reserve(64);
    garbageObs.reserve(64);
    rectImg = 0;
    // The second size entry is the obstacle's height, the unit in which spawnObs measures chain
    // gaps. Without a size it stays 0.
    if (auto rect = prefabObs->find("rect"); rect != prefabObs->end() && rect->contains("size"))
        rectImg = rect->at("size").at(1).get<float>();
}

void PlaySpawner::NewGame(bool infini) {
    nbrToSpawn = 0;
    spawnRandom = infini;
}

void PlaySpawner::SetLevel(const LvlInfo& info, float maxFreq) {
    maxFrequence = maxFreq;
    timeDest = info.TimeToDestination;
    currNbrElem = info.MaxSameColor;
    checkShortDist = info.SameColorShortSpace;
    pourDistSameColor = info.PourcDistSameCol;
}

void PlaySpawner::Quicken() {
    // Each step is cut short at a floor: a timeDest of 5 goes to 2.5, then to 1 and stays there.
    // maxFrequence falls by 0.05 at a time down to 0.25 in the same way.
    timeDest -= std::min(2.5f, timeDest - 1);
    maxFrequence -= std::min(0.05f, maxFrequence - 0.25f);
}

void PlaySpawner::newSpawn() {
    AudioManager* audio = Manager::Aud();
    // A section looping: only its own beats.
    if (loop_ != nullptr && !spawnRandom && audio != nullptr && audio->GetMidi != nullptr &&
        !loop_->Takes(audio->GetMidi->BeatDue()))
        return;
    // currFrequence is the time since the last accepted beat, so maxFrequence is a minimum gap. A
    // refused beat does not restart it: with a gap of 0.3, beats at 0.2 and 0.4 after the last
    // give one spawn, at 0.4. Random play accepts a beat after 0.1 even if the level's gap is
    // longer.
    if ((spawnRandom && currFrequence > 0.1f) || currFrequence > maxFrequence) {
        currFrequence = 0;
        ++nbrToSpawn;
        spawnLead = !spawnRandom && audio != nullptr && audio->GetMidi != nullptr
                        ? audio->GetMidi->Overdue()
                        : 0;
    }
}

void PlaySpawner::spawnStep(float deltaTime) {
    if (nbrToSpawn <= 0) return;
    if (!spawnRandom) {
        spawnObs();
    } else {
        // In random play an accepted beat is only a chance to spawn, except that an empty screen
        // always gets an obstacle. The pending count drops below either way, so a failed draw is
        // not retried.
        float r = eng_->random().Range(currTime, 5.0f);
        pourDistSameColor = std::max(pourDistSameColor - 0.012f * deltaTime, 0.5f);
        if (r > 4 || currTime > 5 || allObj.empty()) spawnObs();
    }
    --nbrToSpawn;
}

void PlaySpawner::spawnObs() {
    const std::vector<LineController*>& currentLines = lanes_.view().currentLines;
    platform::Transform* parentObs = lanes_.view().parentObs;
    // No lane in use (the game has ended): nowhere to run.
    if (currentLines.empty()) return;
    infoObs obs;
    if (garbageObs.empty()) {
        platform::GameObject& made =
            eng_->templates().Instantiate(*prefabObs, parentObs, prefabObsRef);
        obs.ThisObj = &made;
        obs.ThisData = made.GetComponent<ObsData>();
    } else {
        obs = garbageObs.back();
        garbageObs.pop_back();
        obs.ThisObj->transform().SetParent(parentObs);
    }
    // A lane index left over from a level with more lanes is no chain.
    const bool lastValid =
        lastLine >= 0 && lastLine < static_cast<std::int32_t>(currentLines.size());
    bool joins = false;
    // The fresh obstacle counts as 0, so with currNbrElem at 3 two more may join it, making a
    // chain of three.
    if (checkLastTarget && checkShortDist && lastValid && lastSpawn.ThisObj != nullptr &&
        maxElementCount < currNbrElem - 1) {
        float travelled = currentLines[static_cast<std::size_t>(lastLine)]->pos.y -
                          lastSpawn.ThisObj->transform().localPosition.y;
        // The previous obstacle must still be near the lane's start. With a height of 100 and a
        // factor of 1, it joins while the distance travelled is under 150; beyond that a new chain
        // begins.
        joins = travelled < pourDistSameColor * rectImg + rectImg * 0.5f;
    }
    auto* image = obs.ThisObj->GetComponent<platform::Image>();
    if (joins) {
        ++maxElementCount;
        if (image != nullptr && lastColor != nullptr) image->color = lastColor->color;
    } else {
        drawFreshColor(image);
        drawLine();
    }
    checkLastTarget = true;
    // lastLine is in range here: joining requires lastValid, and otherwise drawLine has just
    // picked a lane among those in use.
    currentLines[static_cast<std::size_t>(lastLine)]->SpawnThisObj(*obs.ThisData, timeDest);
    // A beat noticed 0.02 late at a speed of 500 moves the start 10 units along. The lead is then
    // cleared so that another pending spawn does not inherit it.
    if (spawnLead > 0)
        obs.ThisObj->transform().localPosition +=
            obs.ThisData->Direction * (spawnLead * obs.ThisData->MoveSpeed);
    spawnLead = 0;
    obs.ThisObj->SetActive(true);
    lastSpawn = obs;
    allObj.push_back(obs);
}

void PlaySpawner::drawFreshColor(platform::Image* image) {
    const std::vector<platform::Color>& palette = Manager::UI()->AllColor;
    maxElementCount = 0;
    if (palette.empty()) return;
    const int size = static_cast<int>(palette.size());
    auto used = [this](platform::Color c) {
        return std::find(saveColor.begin(), saveColor.end(), c) != saveColor.end();
    };
    // Once as many colours are saved as the palette holds, a new cycle begins. The latest colour
    // is carried over so that it does not come up again at once.
    if (saveColor.size() >= palette.size()) {
        saveColor.clear();
        if (lastColor != nullptr) saveColor.push_back(lastColor->color);
    }
    int i = 0;
    if (size == 1) {
        i = 0;  // one colour: no other to draw
    } else {
        int open = 0;
        for (int k = 0; k < size; ++k)
            if (!used(palette[static_cast<std::size_t>(k)]) && k != lastIntColor) ++open;
        // The used colours can cover every candidate (a palette with repeated colours, or one
        // changed since the last game): start the cycle over.
        if (open == 0) saveColor.clear();
        // This ends because at least one index is open: either the count above found one, or the
        // saved colours were just cleared and a palette of two or more has an index besides
        // lastIntColor.
        do {
            i = eng_->random().Range(0, size);
        } while (used(palette[static_cast<std::size_t>(i)]) || i == lastIntColor);
    }
    lastIntColor = i;
    saveColor.push_back(palette[static_cast<std::size_t>(i)]);
    if (image != nullptr) {
        image->color = palette[static_cast<std::size_t>(i)];
        // Joining obstacles copy their colour from this image, so it is set only when a fresh
        // colour is drawn.
        lastColor = image;
    }
}

void PlaySpawner::drawLine() {
    const int lanes = static_cast<int>(lanes_.view().currentLines.size());
    const int previous = lastLine;
    if (lanes == 1) {
        lastLine = 0;  // one lane: take it
        return;
    }
    // A lane index from a wider level has no neighbours to respect, so any lane will do.
    if (previous < 0 || previous >= lanes) {
        lastLine = eng_->random().Range(0, lanes);
        return;
    }
    // The new lane differs from the last and lies at most three away: from lane 5 of 8, that is 2,
    // 3, 4, 6 or 7. With two or more lanes a neighbour always qualifies, so the loop can end.
    do {
        lastLine = eng_->random().Range(0, lanes);
    } while (lastLine == previous || std::abs(lastLine - previous) > 3);
}

void PlaySpawner::stockObstacles(std::size_t count) {
    platform::Transform* parentObs = lanes_.view().parentObs;
    if (prefabObs == nullptr || parentObs == nullptr) return;
    // Obstacles in play count towards the total, and takeOff adds each new one to the idle list,
    // which moves the loop forward.
    while (garbageObs.size() + allObj.size() < count) {
        platform::GameObject& made =
            eng_->templates().Instantiate(*prefabObs, parentObs, prefabObsRef);
        infoObs obs;
        obs.ThisObj = &made;
        obs.ThisData = made.GetComponent<ObsData>();
        takeOff(obs);
    }
}

// Only fills the idle list: the caller must also drop the entry from allObj, or the obstacle would
// be in both lists. Moving it one level up leaves parentObs to the obstacles in play.
void PlaySpawner::takeOff(const infoObs& obs) {
    obs.ThisData->AimedBy = 0;
    obs.ThisObj->SetActive(false);
    obs.ThisObj->transform().SetParent(lanes_.view().parentObs->parent());
    garbageObs.push_back(obs);
}

void PlaySpawner::clearObstacles() {
    for (const infoObs& obs : allObj) takeOff(obs);
    allObj.clear();
}

void PlaySpawner::StartOver() {
    clearObstacles();
    nbrToSpawn = 0;
    spawnLead = 0;
}

// Needs at least one obstacle in play. The erase comes second because takeOff reads the entry by
// reference.
void PlaySpawner::TakeOldest() {
    takeOff(allObj.front());
    allObj.erase(allObj.begin());
}

// An obstacle no longer in play is not found, and nothing changes.
void PlaySpawner::Remove(const ObsData* missed) {
    auto it = std::find_if(allObj.begin(), allObj.end(),
                           [missed](const infoObs& obs) { return obs.ThisData == missed; });
    if (it != allObj.end()) {
        takeOff(*it);
        allObj.erase(it);
    }
}

// The obstacles stay in allObj, still visible, until they are cleared or removed.
void PlaySpawner::Freeze() {
    for (const infoObs& obs : allObj) obs.ThisData->IsActive = false;
}

}  // namespace lanefall
