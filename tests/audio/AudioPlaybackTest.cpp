/*
 * Drives the audio manager frame by frame and checks which source plays a sound, when its
 * callbacks come and when the source goes back to the pool, ableSource. A test sets up a library
 * with the rig's Init, opens songs by token or launches clips directly, steps the engine in frames
 * of 1/64 s, then reads the channel's MusicRunning list, the pool and the frame numbers its
 * callbacks logged. Waits end on the first frame at or past their length: 250 ms is 16 frames,
 * while 100 ms is 6.4 and so ends on the seventh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "audio/AudioManager.hpp"
#include "audio/AudioRig.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/AllocationCounter.hpp"

namespace lanefall {
namespace {

using Frames = std::vector<std::uint64_t>;
using platform::AudioSource;

// Gives a test its own rig and two logs of frame numbers. Tests compare a whole log at once, which
// catches a callback that is missing, late or doubled.
struct Playback : ::testing::Test {
    Frames spawns, ends;  // frames at which the callbacks came
    // Declared after the logs and so destroyed before them: a callback run while the rig goes down
    // would still have its vector to write to.
    testing::AudioRig r;

    std::uint64_t frame() const { return r.t.engine.FrameCount(); }
    // Holds the fixture by pointer and reads the frame count when called, not when the token is
    // made.
    std::function<void()> onSpawn() {
        return [this] { spawns.push_back(frame()); };
    }
    std::function<void()> onEnd() {
        return [this] { ends.push_back(frame()); };
    }
    // Builds a token that replaces a running copy of the same song and logs both callbacks.
    // waitStart is in seconds and delays the clip only; the spawn timer's wait is given to Init,
    // in milliseconds.
    AudioToken song(const std::string& name, float waitStart, bool loop = false) {
        AudioToken tok = r.Token("A", name, AudioAction::Renew);
        tok.WaitStart = waitStart;
        tok.LoopAudio = loop;
        tok.ThisAct = onEnd();
        tok.MidiActSpawn = onSpawn();
        return tok;
    }
    // Returns the live list, not a copy. Entries leave it as sounds end or are closed, so a test
    // that needs a source later keeps the pointer to it beforehand.
    std::vector<sourceInfo>& running(AudioType type = AudioType::MBG) {
        return r.Channel(type).MusicRunning;
    }
};

TEST_F(Playback, AnEntryPlaysOnAPooledSourceThatLaterSoundsReuse) {
    // An entry's volume is multiplied by its channel's stored one: 0.5 * 0.8 = 0.4 for the song,
    // and 0.7 * 0.1 = 0.07 for the clip launched further down.
    r.t.store.SetFloat("MBG", 0.8f);
    r.t.store.SetFloat("Sound", 0.1f);
    AllAudio x = r.Entry("x", 1000, 1.5f);
    x.Volume = 0.5f;
    r.Init({r.Asset(AudioType::MBG, "A", {x})});

    AudioSource* source = r.aud.OpenAudio(r.Token("A", "x"), false, false);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(&source->gameObject(), r.Channel(AudioType::MBG).audioParent);
    EXPECT_FLOAT_EQ(source->volume(), 0.4f);
    EXPECT_EQ(source->pitch(), 1.5f);
    EXPECT_EQ(source->clip()->name(), "x");
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(r.aud.GetSource(AudioType::MBG, "A", "x"), source);
    EXPECT_EQ(running().size(), 1u);

    // At pitch 1.5 the sound itself needs only about 43 frames, yet the entry stays listed until
    // frame 64: the list follows the clip's own length, not the pitched one.
    r.t.Frames(63);
    EXPECT_EQ(running().size(), 1u);
    r.t.Frames(1);  // the clip's second is over
    EXPECT_TRUE(running().empty());
    EXPECT_TRUE(r.Pooled(source));
    // Pooling disables the source and drops its clip but leaves its pitch, which is why the clip
    // launched next still has 1.5.
    EXPECT_FALSE(source->IsEnabled());
    EXPECT_EQ(source->clip(), nullptr);

    // A sound handed in directly takes the pooled source and keeps its pitch; the channel's
    // volume applies to it, and a change of that volume applies at once, stored.
    r.aud.LaunchAudio(testing::Clip("beep", 500), AudioType::Sound, false, 0.7f);
    ASSERT_EQ(running(AudioType::Sound).size(), 1u);
    EXPECT_EQ(running(AudioType::Sound)[0].ThisAudio, source);
    EXPECT_TRUE(r.aud.ableSource.empty());
    EXPECT_EQ(source->pitch(), 1.5f);
    EXPECT_FLOAT_EQ(source->volume(), 0.7f * r.aud.ChannelVolume(AudioType::Sound));
    EXPECT_FLOAT_EQ(source->volume(), 0.07f) << "the Sound channel is stored at 0.1 here";
    // The running source is scaled again from its own 0.7, so 0.7 * 0.5 = 0.35. Scaling the 0.07
    // it had would lose the launch volume.
    r.aud.SetChannelVolume(AudioType::Sound, 0.5f);
    EXPECT_FLOAT_EQ(source->volume(), 0.35f);
    EXPECT_FLOAT_EQ(SettingsKeys::ReadVolume(r.t.store, AudioType::Sound), 0.5f);
    EXPECT_TRUE(source->IsEnabled());
    r.t.Frames(32);
    EXPECT_TRUE(running(AudioType::Sound).empty());
    EXPECT_TRUE(r.Pooled(source));
    EXPECT_TRUE(r.t.log->Errors().empty());
}

// Start delay 2 s, TimeWaitMidi 500 ms, a 1 s clip: the timer starts at 0.5 s (frame 32),
// the clip at 2 s (frame 128); at 3 s (frame 192) the source is pooled, the timer stopped and
// then the end callback called.
TEST_F(Playback, ASongWithSpawningStartsItsTimerAndClipApartAndEndsInOrder) {
    // One beat at once, then 99 waits of 250 ms: nearly 25 s of beats against a clip of 1 s, so
    // the timer can only fall silent here because the song's end stops it.
    std::vector<std::int32_t> beats(100, 250);
    beats[0] = 0;
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 1000, 1, beats)})}, 500);

    Frames later;  // a run the end callback starts, as the next song would
    bool pooledAtEnd = false, listedAtEnd = true;
    AudioToken tok = song("x", 2.0f);
    // Looks at the pool and the list from inside the callback. A callback that opens the next song
    // relies on the old source being back and the old entry gone by then.
    tok.ThisAct = [&] {
        ends.push_back(frame());
        pooledAtEnd = !r.aud.ableSource.empty();
        listedAtEnd = !running().empty();
        // Starts a new run while the old song is still ending. If the song's timer were stopped
        // after this callback instead of before it, the new run would be lost. Its beats fall on
        // 192 and, 100 ms later, on 199.
        r.midi.EnumLoadSong(
            {0, 100}, [&] { later.push_back(frame()); }, false);
    };
    AudioSource* source = r.aud.OpenAudio(tok, true, false);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->isPlaying());

    r.t.Frames(31);
    EXPECT_TRUE(spawns.empty());
    r.t.Frames(1);
    EXPECT_EQ(spawns, Frames{32});
    // Frame 127, the last of the 2 s start delay. The timer has run since frame 32, but game time
    // follows no song until the clip sounds.
    r.t.Frames(95);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(r.t.engine.FollowedSong(), nullptr);
    r.t.Frames(1);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(r.t.engine.FollowedSong(), source) << "game time follows the song it spawns for";
    r.t.Frames(32);
    EXPECT_FLOAT_EQ(source->time(), 0.5f);
    r.t.Frames(31);
    EXPECT_TRUE(ends.empty());
    r.t.Frames(1);
    EXPECT_EQ(ends, Frames{192});
    EXPECT_TRUE(pooledAtEnd);
    EXPECT_FALSE(listedAtEnd);
    r.t.Frames(1);
    EXPECT_EQ(r.t.engine.FollowedSong(), nullptr);
    // Runs on to frame 232, so that a timer left running would show itself with beats at 208 and
    // 224.
    r.t.Frames(39);

    // A beat every 16 frames from the start of the timer, not counting the frame it started in.
    Frames expected{32};
    // The bound leaves out 192: the beat due on the ending frame must not come, since the end
    // stops the timer first.
    for (std::uint64_t f = 48; f < 192; f += 16) expected.push_back(f);
    EXPECT_EQ(spawns, expected) << "the song's timer must stop at its end";
    EXPECT_EQ(later, (Frames{192, 199})) << "the timer started by the end callback must run";
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_TRUE(r.Pooled(source));
}

// Covers the three kinds of run a channel can hold: a song with a spawn timer, an entry without
// one, and a looping clip launched directly, which has no entry in the library.
TEST_F(Playback, CloseWithoutFadeCutsAndPoolsEverySourceBeforeTheNextFrame) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 5000), r.Entry("y", 5000)})});
    std::vector<AudioSource*> sources{
        r.aud.OpenAudio(song("x", 0), true, false),
        r.aud.OpenAudio(r.Token("A", "y"), false, false),
    };
    r.aud.LaunchAudio(testing::Clip("loop", 300), AudioType::MBG, true, 1);
    // LaunchAudio hands back no source here, so it is taken from the end of the list, where a new
    // run is added.
    sources.push_back(running().back().ThisAudio);
    r.t.Frames(3);
    ASSERT_EQ(running().size(), 3u);

    r.aud.CloseAudio(AudioType::MBG, 1.5f, false);
    EXPECT_TRUE(running().empty());
    EXPECT_EQ(r.aud.ableSource.size(), 3u);
    for (AudioSource* s : sources) {
        EXPECT_TRUE(r.Pooled(s));
        EXPECT_FALSE(s->IsEnabled());
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->clip(), nullptr);
    }
    // Goes past frame 320, where the 5 s songs would have ended by themselves. Their old waits
    // must neither pool a source again nor call the end callback a second time.
    r.t.Frames(400);
    EXPECT_EQ(r.aud.ableSource.size(), 3u);
    EXPECT_EQ(ends.size(), 1u) << "the spawning song's end callback runs once";
}

TEST_F(Playback, CloseWithFadeFadesTheSourcesOneAfterTheOther) {
    struct Case {
        float speed;
        int steps;  // of 15 ms, one per frame of 1/64 s, from volume 1 to silence
    };
    for (Case c : {Case{2, 34}, Case{1, 67}}) {
        testing::AudioRig rig;
        rig.Init({});
        rig.aud.LaunchAudio(testing::Clip("a", 1000), AudioType::MBG, true, 1);
        rig.aud.LaunchAudio(testing::Clip("b", 1000), AudioType::MBG, true, 1);
        auto& list = rig.Channel(AudioType::MBG).MusicRunning;
        AudioSource* first = list[0].ThisAudio;
        AudioSource* second = list[1].ThisAudio;

        rig.aud.CloseAudio(AudioType::MBG, c.speed, true);
        EXPECT_TRUE(first->IsEnabled()) << c.speed;
        rig.t.Frames(c.steps - 1);
        EXPECT_TRUE(first->IsEnabled()) << c.speed;
        EXPECT_NEAR(first->volume(), 1.0f - static_cast<float>(c.steps - 1) * c.speed * 0.015f,
                    1e-4f)
            << c.speed;
        rig.t.Frames(1);
        EXPECT_TRUE(rig.Pooled(first)) << c.speed;
        EXPECT_TRUE(second->IsEnabled()) << c.speed;
        EXPECT_EQ(second->volume(), 1.0f) << c.speed << ": the second waits for the first";
        // The second fade takes as many frames as the first and starts when that one is done, so
        // at speed 2 the sources are pooled on frames 34 and 68.
        rig.t.Frames(c.steps - 1);
        EXPECT_TRUE(second->IsEnabled()) << c.speed;
        rig.t.Frames(1);
        EXPECT_TRUE(rig.Pooled(second)) << c.speed;
        EXPECT_TRUE(list.empty()) << c.speed;
        EXPECT_EQ(rig.aud.ableSource.size(), 2u) << c.speed;
    }
}

TEST_F(Playback, PlayIfEmptyPlaysNothingOverACopyAndRenewReplacesIt) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 2000, 1, {0, 100})})});
    AudioToken first = song("x", 0);
    AudioSource* source = r.aud.OpenAudio(first, true, false);
    ASSERT_NE(source, nullptr);
    r.t.Frames(2);
    ASSERT_EQ(spawns.size(), 1u);  // TimeWaitMidi 0: the leading beat comes at the opening

    AudioToken ifEmpty = song("x", 0);
    ifEmpty.AudioAct = AudioAction::PlayIfEmpty;
    // The refused open must leave no trace: no new list entry and no extra source component on the
    // channel's parent object.
    EXPECT_EQ(r.aud.OpenAudio(ifEmpty, true, true), nullptr);
    EXPECT_EQ(running().size(), 1u);
    EXPECT_EQ(r.Channel(AudioType::MBG).audioParent->Components().size(), 1u);

    Frames renewed;
    AudioToken renew = song("x", 0);
    renew.MidiActSpawn = [&] { renewed.push_back(frame()); };
    // Renewing at frame 2 closes the old copy and opens the new one within the call, so the new
    // leading beat is logged on frame 2, while the old copy's end callback comes a frame later.
    AudioSource* again = r.aud.OpenAudio(renew, true, true);
    EXPECT_EQ(again, source) << "the closed copy's source is the most recently pooled";
    EXPECT_EQ(running().size(), 1u);
    EXPECT_TRUE(r.aud.ableSource.empty());
    EXPECT_EQ(renewed, Frames{2});
    r.t.Frames(1);
    EXPECT_EQ(ends, Frames{3}) << "the replaced copy's end callback runs";
    // Reaches frame 13. The new copy's second beat is due 100 ms after frame 2, on frame 9; it
    // would be missing if the old copy's end at frame 3 stopped whichever timer was running.
    r.t.Frames(10);
    EXPECT_EQ(renewed, (Frames{2, 9})) << "the late end of the old copy must not stop the new";
    EXPECT_TRUE(again->isPlaying());
}

TEST_F(Playback, ADrawAvoidsTheEntryOpenedLastANamedOnePlaysAsNamed) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("a"), r.Entry("b"), r.Entry("c")}),
            r.Asset(AudioType::MBG, "S", {r.Entry("only")})});
    std::set<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        // Copied before the open, which overwrites lastNameAud with the name it draws.
        std::string last = r.aud.lastNameAud;
        AudioSource* s = r.aud.OpenAudio(r.Token("A"), false, false);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->clip()->name(), last);
        EXPECT_EQ(r.aud.lastNameAud, s->clip()->name());
        seen.insert(r.aud.lastNameAud);
        r.aud.CloseAudio(AudioType::MBG, 1.5f, false);
    }
    EXPECT_EQ(seen.size(), 3u);
    // A chosen song again and again: the player hears what the records are kept under.
    for (int i = 0; i < 5; ++i) {
        AudioSource* s = r.aud.OpenAudio(r.Token("A", "b"), false, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->clip()->name(), "b") << i;
        r.aud.CloseAudio(AudioType::MBG, 1.5f, false);
    }

    // One entry is drawn even when it was the last; useLastName reopens the last.
    r.aud.lastNameAud = "only";
    AudioSource* only = r.aud.OpenAudio(r.Token("S", "only"), false, false);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->clip()->name(), "only");
    EXPECT_EQ(r.aud.OpenAudio(r.Token("S", "ignored"), false, true)->clip()->name(), "only");

    // The failing calls below must not take a source from the pool or log an error, so the count
    // is compared after all of them.
    std::size_t pooled = r.aud.ableSource.size();
    EXPECT_EQ(r.aud.OpenAudio(r.Token("Nope", "a"), false, false), nullptr);
    EXPECT_EQ(r.aud.OpenAudio(r.Token("A", "ghost"), false, false), nullptr);
    EXPECT_EQ(r.aud.lastNameAud, "ghost") << "the chosen name is kept before it is looked up";
    EXPECT_EQ(r.aud.GetSource(AudioType::MBG, "A", "ghost"), nullptr);
    r.aud.CloseThisAudio(AudioType::MBG, "Nope", "a");
    r.aud.LaunchAudio(nullptr, AudioType::Sound, false, 1);
    EXPECT_TRUE(running(AudioType::Sound).empty());
    EXPECT_EQ(r.aud.ableSource.size(), pooled);
    EXPECT_TRUE(r.t.log->Errors().empty());
}

TEST_F(Playback, CloseThisAudioClosesTheFirstCopyAndForcedSourcesAreNotPooled) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 1000)})});
    AudioSource* one = r.aud.OpenAudio(r.Token("A", "x"), false, false);
    AudioSource* two = r.aud.OpenAudio(r.Token("A", "x"), false, true);
    ASSERT_NE(one, two);
    // Both copies bear the same name; the one opened first is closed and the other plays on.
    r.aud.CloseThisAudio(AudioType::MBG, "A", "x");
    EXPECT_TRUE(r.Pooled(one));
    ASSERT_EQ(running().size(), 1u);
    EXPECT_EQ(running()[0].ThisAudio, two);
    r.t.Frames(64);
    EXPECT_TRUE(r.Pooled(two));
    EXPECT_EQ(r.aud.ableSource.size(), 2u) << "the closed copy's wait ends without pooling again";

    AudioToken forced = r.Token("A", "x");
    // A token with OnThisPos set still takes its source from the pool, but does not give it back
    // at the end: the pool goes from two to one and stays there. The source is disabled and
    // emptied all the same.
    forced.OnThisPos = &r.host.transform();
    AudioSource* gone = r.aud.OpenAudio(forced, false, true);
    r.t.Frames(64);
    EXPECT_FALSE(r.Pooled(gone));
    EXPECT_FALSE(gone->IsEnabled());
    EXPECT_EQ(gone->clip(), nullptr);
    EXPECT_EQ(r.aud.ableSource.size(), 1u);
}

TEST_F(Playback, ThePoolHandsOutTheSourceGivenBackLast) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 1000), r.Entry("y", 1000)})});
    AudioSource* x = r.aud.OpenAudio(r.Token("A", "x"), false, false);
    AudioSource* y = r.aud.OpenAudio(r.Token("A", "y"), false, false);
    ASSERT_NE(x, y);
    // "x" is given back last and so comes out first: the next open, of "y", gets the source "x"
    // had, and the one after gets the other. The pool works as a stack.
    r.aud.CloseThisAudio(AudioType::MBG, "A", "y");
    r.aud.CloseThisAudio(AudioType::MBG, "A", "x");
    EXPECT_EQ(r.aud.OpenAudio(r.Token("A", "y"), false, false), x);
    EXPECT_EQ(r.aud.OpenAudio(r.Token("A", "x"), false, false), y);
}

TEST_F(Playback, AMissingClipIsReportedAndPlaysNothing) {
    AllAudio ghost;
    ghost.AudioName = "ghost";
    ghost.Audio.Ref = "audio/clips/no-such-clip";
    r.Init({r.Asset(AudioType::MBG, "A", {ghost})});
    EXPECT_EQ(r.aud.OpenAudio(r.Token("A", "ghost"), true, false), nullptr);
    ASSERT_EQ(r.t.log->Errors().size(), 1u);
    // A find from position 0 that returns 0 is a test for the start of the message; what follows
    // the prefix is left open.
    EXPECT_EQ(r.t.log->Errors()[0].rfind("Cannot play ghost: cannot open clip ", 0), 0u);
    EXPECT_TRUE(running().empty());
    // The clip is loaded before a source is made, so a failed load leaves no unused component on
    // the parent.
    EXPECT_TRUE(r.Channel(AudioType::MBG).audioParent->Components().empty());
}

// Two exclusions apply, the used names and the last one played, and both give way rather than
// leave nothing to draw. A category that is empty or unknown yields an empty name.
TEST_F(Playback, GetRandomMusicDrawsEverySongButTheUsedOnesAndTheLastPlayed) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("a"), r.Entry("b"), r.Entry("c")}),
            r.Asset(AudioType::MBG, "One", {r.Entry("solo")}), r.Asset(AudioType::MBG, "Empty", {}),
            r.Asset(AudioType::Menu, "A", {r.Entry("m")})});
    using Set = std::set<std::string>;
    struct Case {
        AudioType type;
        const char* category;
        std::vector<std::string> used;
        const char* last;  // the song that played last
        Set expected;
    };
    const Case cases[] = {
        {AudioType::MBG, "A", {}, "", {"a", "b", "c"}},  // the last entry too
        {AudioType::MBG, "A", {"a", "b"}, "", {"c"}},
        {AudioType::MBG, "A", {"c"}, "", {"a", "b"}},
        {AudioType::MBG, "A", {"b"}, "", {"a", "c"}},
        {AudioType::MBG, "A", {"zz"}, "", {"a", "b", "c"}},
        // As many as the category: no exclusion.
        {AudioType::MBG, "A", {"a", "b", "c"}, "", {"a", "b", "c"}},
        {AudioType::MBG, "A", {}, "c", {"a", "b"}},
        {AudioType::MBG, "A", {"b"}, "a", {"c"}},
        // Only the last one left unused: another, rather than the one just heard.
        {AudioType::MBG, "A", {"b", "c"}, "a", {"b", "c"}},
        {AudioType::MBG, "One", {"solo"}, "solo", {"solo"}},
        {AudioType::MBG, "Empty", {}, "", {""}},
        {AudioType::MBG, "Nope", {}, "", {""}},
        {AudioType::Menu, "A", {}, "", {"m"}},  // same category name on another channel
    };
    for (const Case& c : cases) {
        AudioToken tok = r.Token(c.category);
        tok.ThisType = c.type;
        // Written for each case, so that no case depends on what the one before left behind.
        r.aud.lastNameAud = c.last;
        Set seen;
        // The draw must leave lastNameAud alone. If it stored its result, the case with "c" as the
        // last song would let "c" back in from the second draw on.
        for (int i = 0; i < 60; ++i) seen.insert(r.aud.GetRandomMusic(tok, c.used));
        EXPECT_EQ(seen, c.expected)
            << c.category << " with " << c.used.size() << " used, last " << c.last;
    }
}

// As the play screen does: the name drawn is the name recorded, so it must be the song opened.
TEST_F(Playback, TheSongDrawnIsTheSongThatPlays) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("a"), r.Entry("b"), r.Entry("c")})});
    std::vector<std::string> used;
    std::set<std::string> heard;
    for (int i = 0; i < 60; ++i) {
        AudioToken tok = r.Token("A");
        tok.ThisName = r.aud.GetRandomMusic(tok, used);
        // Cleared only after the draw, so the fourth draw sees all three names used. That lifts
        // the exclusion except for the song just heard, and the new list then starts with the name
        // drawn.
        if (used.size() == 3) used.clear();  // a new level
        used.push_back(tok.ThisName);
        AudioSource* source = r.aud.OpenAudio(tok, false, false);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->clip()->name(), tok.ThisName) << "song " << i;
        heard.insert(tok.ThisName);
        r.aud.CloseThisAudio(AudioType::MBG, "A", tok.ThisName);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"a", "b", "c"}));
}

// The waits before a song's start and before its spawn timer belong to the play: a song closed
// during them never starts its source (by then playing something else) nor the timer.
TEST_F(Playback, ASongClosedBeforeItsStartNeverStartsLater) {
    // The song is closed at frame 10, before its timer is due at 32 and its clip at 128. Closing
    // calls the end callback of the single play but not that of the looping one.
    for (bool loop : {false, true}) {
        testing::AudioRig rig;
        rig.Init({rig.Asset(AudioType::MBG, "A", {rig.Entry("x", 1000, 1, {0, 0})})}, 500);
        int spawned = 0, ended = 0;
        AudioToken tok = rig.Token("A", "x");
        tok.WaitStart = 2.0f;
        tok.LoopAudio = loop;
        tok.MidiActSpawn = [&] { ++spawned; };
        tok.ThisAct = [&] { ++ended; };
        AudioSource* source = rig.aud.OpenAudio(tok, true, false);
        rig.t.Frames(10);
        rig.aud.CloseAudio(AudioType::MBG, 1.5f, false);
        rig.t.Frames(1);
        // The pooled source now plays a long loop from frame 11.
        rig.aud.LaunchAudio(testing::Clip("long", 10000), AudioType::Menu, true, 1);
        ASSERT_EQ(rig.Channel(AudioType::Menu).MusicRunning[0].ThisAudio, source);
        rig.t.Frames(200);
        EXPECT_EQ(spawned, 0) << "loop " << loop;
        EXPECT_EQ(ended, loop ? 0 : 1) << "loop " << loop;
        // 200 frames are 3.125 s. A late start at frame 128 would have put the source back to its
        // beginning and left it near 1.3 s.
        EXPECT_NEAR(source->time(), 200.0f / 64, 1e-3f) << "loop " << loop << ": restarted";
    }
}

// The spawn timer waits TimeWaitMidi from the song's opening (a negative wait is none), and
// only for a song still playing: one that ended during the wait starts no timer.
TEST_F(Playback, TheSpawnTimerWaitsTimeWaitMidiForASongStillPlaying) {
    struct Case {
        std::int32_t wait;    // TimeWaitMidi, ms
        std::int32_t clipMs;  // the song's length
        Frames firstSpawns;   // the first two beats, at 0 and 250 ms after the timer starts
    };
    // In the last case the 250 ms clip ends at frame 16, before the timer's wait is over at 32, so
    // no beat comes at all.
    for (const Case& c : {Case{0, 1000, {0, 16}}, Case{-500, 1000, {0, 16}},
                          Case{500, 1000, {32, 48}}, Case{500, 250, {}}}) {
        SCOPED_TRACE("TimeWaitMidi " + std::to_string(c.wait) + ", clip " +
                     std::to_string(c.clipMs) + " ms");
        testing::AudioRig rig;
        rig.Init({rig.Asset(AudioType::MBG, "A", {rig.Entry("x", c.clipMs, 1, {0, 250})})}, c.wait);
        Frames got;
        AudioToken tok = rig.Token("A", "x");
        tok.MidiActSpawn = [&] { got.push_back(rig.t.engine.FrameCount()); };
        ASSERT_NE(rig.aud.OpenAudio(tok, true, false), nullptr);
        rig.t.Frames(120);
        EXPECT_EQ(got, c.firstSpawns);
    }
}

// The first fading close needs 34 frames for "x" and 34 more for "b". The later closes arrive
// during the first of these fades and must not hand "x" back a second time.
TEST_F(Playback, OverlappingClosesGiveEachSourceBackOnce) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 1000)})});
    AudioToken looped = r.Token("A", "x");
    looped.LoopAudio = true;
    AudioSource* x = r.aud.OpenAudio(looped, false, false);
    r.aud.LaunchAudio(testing::Clip("b", 1000), AudioType::MBG, true, 1);
    r.aud.CloseAudio(AudioType::MBG, 2, true);
    r.t.Frames(5);
    r.aud.CloseAudio(AudioType::MBG, 2, true);
    r.aud.CloseAudio(AudioType::MBG, 1.5f, false);
    // Closed by name while the first close fades it: that close still owns its return.
    r.aud.CloseThisAudio(AudioType::MBG, "A", "x");
    EXPECT_FALSE(r.Pooled(x));
    // Launched while "x" is still fading: had one of the closes pooled "x" too early, this sound
    // would get it and then be faded with it.
    r.aud.LaunchAudio(testing::Clip("after", 1000), AudioType::Sound, true, 1);
    AudioSource* after = running(AudioType::Sound)[0].ThisAudio;
    EXPECT_NE(after, x);
    r.t.Frames(100);
    // Two entries, one for each closed source; a double return would raise the count and let two
    // sounds share a source.
    EXPECT_EQ(r.aud.ableSource.size(), 2u);
    EXPECT_TRUE(r.Pooled(x));
    EXPECT_TRUE(running().empty());
    EXPECT_TRUE(after->isPlaying());
}

TEST_F(Playback, AFadingCloseLeavesAloneWhatEndedOrStartedWhileItRan) {
    r.Init({});
    r.aud.LaunchAudio(testing::Clip("long", 1000), AudioType::MBG, true, 1);
    r.aud.LaunchAudio(testing::Clip("short", 200), AudioType::MBG, false, 1);
    AudioSource* shortSource = running()[1].ThisAudio;
    r.aud.CloseAudio(AudioType::MBG, 2, true);  // fades "long" for 34 frames
    // 200 ms is 12.8 frames, so the short sound ends on frame 13, while the close is still busy
    // with "long" and has yet to reach it.
    r.t.Frames(14);
    ASSERT_TRUE(r.Pooled(shortSource)) << "the short sound ended on its own";

    // Its source plays again elsewhere, and a new song opens on the closing channel.
    r.aud.LaunchAudio(testing::Clip("reused", 1000), AudioType::Sound, true, 1);
    ASSERT_EQ(running(AudioType::Sound)[0].ThisAudio, shortSource);
    r.aud.LaunchAudio(testing::Clip("opened", 1000), AudioType::MBG, true, 1);
    AudioSource* opened = running().back().ThisAudio;
    // Frame 114 is well past 68, where a fade of the reused source, begun when "long" fell silent
    // at 34, would have ended.
    r.t.Frames(100);

    for (AudioSource* s : {shortSource, opened}) {
        EXPECT_TRUE(s->IsEnabled());
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(s->volume(), 1.0f);
        EXPECT_FALSE(r.Pooled(s));
    }
    EXPECT_EQ(shortSource->clip()->name(), "reused");
    ASSERT_EQ(running().size(), 1u);
    EXPECT_EQ(running()[0].ThisAudio, opened);
    // Only the source of "long" is pooled: the short one is in use again, and "opened" came when
    // the pool was empty.
    EXPECT_EQ(r.aud.ableSource.size(), 1u);
}

TEST_F(Playback, ASongOnASourceStillListedByAFadingCloseClosesByName) {
    r.Init({r.Asset(AudioType::MBG, "A", {r.Entry("x", 1000), r.Entry("y", 1000)})});
    AudioToken looped = r.Token("A", "x");
    looped.LoopAudio = true;
    AudioSource* first = r.aud.OpenAudio(looped, false, false);
    r.aud.LaunchAudio(testing::Clip("second", 1000), AudioType::MBG, true, 1);
    r.aud.CloseAudio(AudioType::MBG, 2, true);  // "x" fades first, then "second"
    // Frame 40 lies between the two fades' ends, 34 and 68: "x" has been given back, and the close
    // is still working on "second".
    r.t.Frames(40);
    ASSERT_TRUE(r.Pooled(first));

    // The next song takes the source the close has given back but still lists.
    AudioToken next = r.Token("A", "y");
    next.LoopAudio = true;
    ASSERT_EQ(r.aud.OpenAudio(next, false, false), first);
    // Closing by name must reach the new run, though the close in progress still lists the same
    // source for "x". Were the two confused, "y" would play on with nobody to stop it.
    r.aud.CloseThisAudio(AudioType::MBG, "A", "y");
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(r.Pooled(first));
    r.t.Frames(100);
    EXPECT_TRUE(running().empty());
}

TEST_F(Playback, AFadeThatCouldNeverEndCutsAtOnce) {
    // A speed of 0 never lowers the volume, a negative one raises it, and NaN fails every
    // comparison, so none would reach silence. The checks run without stepping a frame, as the cut
    // happens within the call.
    for (float speed : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        testing::AudioRig rig;
        rig.Init({});
        rig.aud.LaunchAudio(testing::Clip("a", 1000), AudioType::MBG, true, 1);
        rig.aud.CloseAudio(AudioType::MBG, speed, true);
        EXPECT_EQ(rig.aud.ableSource.size(), 1u) << speed;
        EXPECT_TRUE(rig.Channel(AudioType::MBG).MusicRunning.empty()) << speed;
    }
}

TEST_F(Playback, PlayingAndFadingAllocateNothingPerFrame) {
    r.Init(
        {r.Asset(AudioType::MBG, "A", {r.Entry("x", 2000, 1, std::vector<std::int32_t>(50, 40))})});
    int spawned = 0;
    AudioToken tok = r.Token("A", "x");
    tok.LoopAudio = true;
    // Counts instead of logging frames, because a growing vector would allocate inside the
    // measured scope.
    tok.MidiActSpawn = [&] { ++spawned; };
    r.aud.OpenAudio(tok, true, false);
    // Lets the opening, which may allocate, pass before counting starts.
    r.t.Frames(10);
    {
        testing::AllocationScope scope;
        r.t.Frames(300);
        EXPECT_EQ(scope.Count(), 0u);
    }
    // 310 frames hold about 121 beats of 40 ms. The list has 50, so more than 100 also shows that
    // the timer goes round with the looping song.
    EXPECT_GT(spawned, 100);
    r.aud.CloseAudio(AudioType::MBG, 1, true);
    r.t.Frames(2);
    {
        testing::AllocationScope scope;
        // At speed 1 the fade lasts 67 frames, so frames 3 to 62 measured here lie wholly inside
        // it; the 10 frames after the scope let it finish.
        r.t.Frames(60);
        EXPECT_EQ(scope.Count(), 0u);
    }
    r.t.Frames(10);
    EXPECT_EQ(r.aud.ableSource.size(), 1u);
}

}  // namespace
}  // namespace lanefall
