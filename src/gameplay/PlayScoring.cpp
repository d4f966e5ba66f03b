/*
 * Hits gather in per-song lists and move into the game-wide lists once the song is done or the
 * result is handed over, so a continue can discard the lost song alone. The combo is saved at the
 * same boundary for that purpose. The records are emptied by the hand-over or a drop, not by
 * starting a new game.
 */
#include "gameplay/PlayScoring.hpp"

#include <algorithm>

#include "ui/GameOverToken.hpp"

namespace lanefall {

void PlayScoring::Initialize() {
    listScore.clear();
    listCurrScore.clear();
    listError.clear();
    listCurrError.clear();
    // A game's records grow with it: room for a long game (hours of hits, hundreds of songs),
    // kept from game to game, so that neither a hit nor a song change allocates.
    listScore.reserve(1 << 15);
    listCurrScore.reserve(1 << 12);
    listError.reserve(1 << 15);
    listCurrError.reserve(1 << 12);
}

void PlayScoring::NewGame() {
    checkPerfect = true;
    runningScore = 0;
    combo = 0;
    bestCombo = 0;
    comboAtSong = 0;
    bestComboAtSong = 0;
}

void PlayScoring::SetPractice(std::int32_t speed, bool goesOn, bool noFailGame) {
    practice = speed;
    practiceGoesOn = practice != 0 && goesOn;
    noFail = noFailGame;
    practiceMisses = 0;
    strayPresses = 0;
}

void PlayScoring::checkScore(float distance) {
    float d = distance / 100 * 100;
    // Bounds are exclusive: 24.9 gives 3 points, 25 gives 2, and 75 or more gives 0, which Hit
    // still adds to the combo.
    std::int32_t points = d < 25 ? 3 : (d < 50 ? 2 : (d < 75 ? 1 : 0));
    listCurrScore.push_back(points);
    if (checkPerfect) checkPerfect = points == 3;
}

std::int32_t PlayScoring::Hit(float distance, float errorMs, std::uint64_t pressFrame) {
    checkScore(distance);
    judgedFrame = pressFrame;
    const std::int32_t points = listCurrScore.back();
    listCurrError.push_back(errorMs);
    runningScore += HitScore(points);
    bestCombo = std::max(bestCombo, ++combo);
    return points;
}

void PlayScoring::settle() {
    listScore.insert(listScore.end(), listCurrScore.begin(), listCurrScore.end());
    listCurrScore.clear();
    listError.insert(listError.end(), listCurrError.begin(), listCurrError.end());
    listCurrError.clear();
}

void PlayScoring::SongDone() {
    settle();
    comboAtSong = combo;
    bestComboAtSong = bestCombo;
}

void PlayScoring::Continue() {
    listCurrScore.clear();
    listCurrError.clear();
    combo = comboAtSong;
    bestCombo = bestComboAtSong;
    runningScore = 0;
    // No per-song subtotal is kept, so the tally is rebuilt from the finished songs. checkPerfect
    // stays as it was.
    for (std::int32_t points : listScore) runningScore += HitScore(points);
}

void PlayScoring::Hand(GameOverToken& token) {
    // Settling first brings in the unfinished song's hits; clearing afterwards keeps the reserved
    // capacity.
    settle();
    token.AllScore = listScore;
    token.AllError = listError;
    token.Misses = practiceMisses;
    token.StrayPresses = strayPresses;
    token.Perfect = checkPerfect;
    listScore.clear();
    listError.clear();
}

void PlayScoring::Drop() {
    listScore.clear();
    listCurrScore.clear();
    listError.clear();
    listCurrError.clear();
}

}  // namespace lanefall
