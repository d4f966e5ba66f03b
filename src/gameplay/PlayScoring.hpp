#pragma once

#include <cstdint>
#include <vector>

namespace lanefall {

class GameOverToken;

// What the scoring holds: every hit's points and timing error, the running tally and combo,
// and the misses of a game that plays on after one.
struct PlayScoringState {
    // The points of the hits of the songs finished in this game, and of the current song.
    std::vector<std::int32_t> listScore;
    std::vector<std::int32_t> listCurrScore;
    // Each hit's timing error in milliseconds of song time (positive: late), parallel to
    // listCurrScore and listScore.
    std::vector<float> listCurrError;
    std::vector<float> listError;
    // What the heads-up display shows: the tally of the hits that count (a continued song's
    // are dropped, as at the game's end), and the hits in a row in this game.
    std::int32_t runningScore = 0;
    std::int32_t combo = 0;
    std::int32_t bestCombo = 0;
    // The combo as the song in play began: a continue drops that song's hits, and its combo.
    std::int32_t comboAtSong = 0;
    std::int32_t bestComboAtSong = 0;
    // Every hit of the game so far scored the top points.
    bool checkPerfect = false;
    // The frame of the press that the latest hit was judged at.
    std::uint64_t judgedFrame = 0;
    // A practice game: its speed in percent (0: a game that counts), whether it plays on after
    // a miss, and the misses so far.
    std::int32_t practice = 0;
    bool practiceGoesOn = false;
    std::int32_t practiceMisses = 0;
    // No fail: a miss is counted and the song goes on; nothing is recorded.
    bool noFail = false;
    // Presses with nothing in reach, in a game that plays on after a miss.
    std::int32_t strayPresses = 0;
};

// The game's tally: grades each hit, keeps the combo, and hands the result over at the end.
class PlayScoring : private PlayScoringState {
  public:
    // Once, when the screen is set up: room for a long game's records.
    void Initialize();
    const PlayScoringState& view() const { return *this; }

    // A new game: nothing scored, every hit still perfect.
    void NewGame();
    void SetPractice(std::int32_t speed, bool goesOn, bool noFailGame);
    // From now on a miss is counted and the game goes on.
    void PlayOn() { practiceGoesOn = true; }

    // Grades a hit at that distance from its target point.
    void checkScore(float distance);
    // A hit graded at the press of that frame, off by errorMs: its points.
    std::int32_t Hit(float distance, float errorMs, std::uint64_t pressFrame);
    // The game is lost or a miss was forgiven: no perfect game.
    void Blemish() { checkPerfect = false; }
    // A miss that does not end the game breaks the combo.
    void BreakCombo() { combo = 0; }
    // Whether a miss lets the game go on.
    bool Forgives() const { return practiceGoesOn || noFail; }
    void CountMiss() { ++practiceMisses; }
    void CountStray() { ++strayPresses; }
    // The song in play is done: its hits join the game's.
    void SongDone();
    // The lost song is played again: its hits, and what they added to the combo, go.
    void Continue();
    // The game ends: the result goes into the token and the records start over.
    void Hand(GameOverToken& token);
    // The game is left: nothing of it is kept.
    void Drop();

  private:
    friend struct PlayMenuAccess;

    void settle();
};

}  // namespace lanefall
