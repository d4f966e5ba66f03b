/*
 * Turns song beats or random ticks into obstacles on the lanes. newSpawn files a request,
 * spawnStep uses up at most one request a call, and spawnObs takes an obstacle from the pool or
 * makes one, then picks its colour and lane. An obstacle either joins the last one, with the same
 * lane and colour, or gets a fresh draw of both. lastLine, lastColor and lastSpawn carry that
 * choice from one spawn to the next.
 */
#include <algorithm>
#include <cstdlib>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/Manager.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void PlayMenu::newSpawn() {
    AudioManager* audio = Manager::Aud();
    // A section looping: only its own beats.
    if (sectionLoop != nullptr && !spawnRandom && audio != nullptr && audio->GetMidi != nullptr &&
        !sectionLoop->Takes(audio->GetMidi->BeatDue()))
        return;
    // A request that comes too soon after the last accepted one is dropped, not queued. Accepting
    // one restarts the measure.
    if ((spawnRandom && currFrequence > 0.1f) || currFrequence > maxFrequence) {
        currFrequence = 0;
        ++nbrToSpawn;
        spawnLead = !spawnRandom && audio != nullptr && audio->GetMidi != nullptr
                        ? audio->GetMidi->Overdue()
                        : 0;
    }
}

void PlayMenu::spawnStep(float deltaTime) {
    if (nbrToSpawn <= 0) return;
    if (!spawnRandom) {
        spawnObs();
    } else {
        // The lower bound climbs with currTime, so a draw above 4 grows likelier: from 3, half the
        // span lies above it. An empty field spawns whatever the draw.
        float r = engine().random().Range(currTime, 5.0f);
        pourDistSameColor = std::max(pourDistSameColor - 0.012f * deltaTime, 0.5f);
        if (r > 4 || currTime > 5 || allObj.empty()) spawnObs();
    }
    // The request is spent even when the draw gave no obstacle.
    --nbrToSpawn;
}

void PlayMenu::spawnObs() {
    // No lane in use (the game has ended): nowhere to run.
    if (currentLines.empty()) return;
    infoObs obs;
    if (garbageObs.empty()) {
        platform::GameObject& made =
            engine().templates().Instantiate(*prefabObs, parentObs, prefabObsRef);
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
    // A chain holds at most currNbrElem obstacles: with 3, joins pass at counts 0 and 1. lastValid
    // must be tested before the lane is indexed below.
    if (checkLastTarget && checkShortDist && lastValid && lastSpawn.ThisObj != nullptr &&
        maxElementCount < currNbrElem - 1) {
        float travelled = currentLines[static_cast<std::size_t>(lastLine)]->pos.y -
                          lastSpawn.ThisObj->transform().localPosition.y;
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
    currentLines[static_cast<std::size_t>(lastLine)]->SpawnThisObj(*obs.ThisData, timeDest);
    // A late beat's obstacle starts further along its way: a lead of 0.02 at speed 500 moves it 10
    // units. The lead is then cleared, so that another pending spawn does not inherit it.
    if (spawnLead > 0)
        obs.ThisObj->transform().localPosition +=
            obs.ThisData->Direction * (spawnLead * obs.ThisData->MoveSpeed);
    spawnLead = 0;
    obs.ThisObj->SetActive(true);
    lastSpawn = obs;
    allObj.push_back(obs);
}

void PlayMenu::drawFreshColor(platform::Image* image) {
    const std::vector<platform::Color>& palette = Manager::UI()->AllColor;
    maxElementCount = 0;
    if (palette.empty()) return;
    const int size = static_cast<int>(palette.size());
    auto used = [this](platform::Color c) {
        return std::find(saveColor.begin(), saveColor.end(), c) != saveColor.end();
    };
    // Once as many colours are saved as the palette holds, a new cycle starts with just the last
    // one barred.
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
        // Redraws until a colour is neither used nor the last index. The count above ensures that
        // one exists, or this would never end.
        do {
            i = engine().random().Range(0, size);
        } while (used(palette[static_cast<std::size_t>(i)]) || i == lastIntColor);
    }
    lastIntColor = i;
    saveColor.push_back(palette[static_cast<std::size_t>(i)]);
    if (image != nullptr) {
        image->color = palette[static_cast<std::size_t>(i)];
        lastColor = image;
    }
}

void PlayMenu::drawLine() {
    const int lanes = static_cast<int>(currentLines.size());
    const int previous = lastLine;
    if (lanes == 1) {
        lastLine = 0;  // one lane: take it
        return;
    }
    if (previous < 0 || previous >= lanes) {
        lastLine = engine().random().Range(0, lanes);
        return;
    }
    // The next lane differs from the last and lies at most 3 away: from lane 0 of 6, lanes 1 to 3
    // pass. With two or more lanes a neighbour always qualifies.
    do {
        lastLine = engine().random().Range(0, lanes);
    } while (lastLine == previous || std::abs(lastLine - previous) > 3);
}

}  // namespace lanefall
