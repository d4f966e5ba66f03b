/*
 * Runs the built game as a child process through the shell and checks what a player or a script
 * sees: the exit status, the printed text and the files left behind. launch and RunCommand give
 * the outcome of a finished run, while BackgroundGame keeps one going so that a second game or a
 * signal can meet it. Status 2 stands for arguments or output targets refused before start-up, 1
 * for a run that failed otherwise. Tests that write files use temporary paths with the process id
 * in them and remove them at the end. The last test calls QueryArguments directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/QueryArguments.hpp"
#include "support/RunCommand.hpp"

namespace {

using Outcome = lanefall::testing::CommandOutcome;

// Standard output and error together, unless the caller redirects standard error itself.
Outcome launch(const std::string& args, bool mergeErrors = true) {
    // The arguments go through the shell unescaped, so a caller can quote a value or add a
    // redirection.
    return lanefall::testing::RunCommand(std::string(LANEFALL_BINARY) + " " + args +
                                         (mergeErrors ? " 2>&1" : ""));
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aa" is in "aaa" twice.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CommandLine, HeadlessRunStartsTheManagersAndStopsAfterItsFrames) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("lanefall-cli-" + std::to_string(::getpid()));
    Outcome r = launch("--headless --verbose --frames 120 --data-dir " + data.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // With --verbose the start-up prints this line seven times, so a change to what logs it
    // changes the number here.
    EXPECT_EQ(count(r.output, "Initializing managers"), 7u) << r.output;
    EXPECT_EQ(count(r.output, "error"), 0u) << r.output;
    // The start-up trace is a debug line: a player's terminal stays quiet without --verbose.
    Outcome quiet = launch("--headless --frames 120 --data-dir " + data.string());
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");
    fs::remove_all(data);
}

TEST(CommandLine, BadArgumentsStopWithAMessage) {
    const std::string notAFont = std::string("--font ") + LANEFALL_ASSETS + "/scene.json";
    const std::string replayAndBot =
        std::string("--bot perfect --replay ") + LANEFALL_ASSETS + "/scene.json";
    // Some values are wrong only at the edges: 4294967836 is 2^32 + 540, which would pass as 540
    // if cut to 32 bits, 99999999999999999999 is above the largest 64-bit number, and frame 9 lies
    // past the last of --frames 5. The '' reaches the program as an empty argument, because the
    // shell takes the quotes off.
    for (const char* args : {"--today 2026-02-30",
                             "--frames 0",
                             "--frames lots",
                             "--no-such-option",
                             "--ads maybe",
                             "--window 540",
                             "--window 10x10",
                             "--window 540x960x2",
                             "--fullscreen",
                             "--font /no/such/font.ttf",
                             notAFont.c_str(),
                             "--screenshot a.png",
                             "--screenshot-frame 3",
                             "--frames 5 --screenshot a.png --screenshot-frame 9",
                             "--start BlackWhith",
                             "--song Standard",
                             "--song /Daybreak",
                             "--start Standard --song Standard/Daybreak",
                             "--bot lazy",
                             "--practice 75",
                             "--song Standard/Daybreak --practice 62",
                             "--song Standard/Daybreak --practice 45",
                             "--song Standard/Daybreak --practice 105",
                             "--no-fail",
                             "--song Standard/Daybreak --play-on",
                             "--games 0",
                             "--replay /no/such/recording",
                             "--start Standard --import a.ogg b.mid.txt",
                             "--import a.ogg b.wav",
                             "--import a.ogg .mid",
                             "--menus-by-taps",
                             "--seed -1",
                             "--seed 99999999999999999999",
                             "--seed 12abc",
                             "--window 4294967836x960",
                             "--window 540x-960",
                             "--report ''",
                             "--record ''",
                             "--data-dir ''",
                             replayAndBot.c_str()}) {
        // --verbose is needed for the last check below: the managers' line is a debug line, and
        // without the option a count of 0 would prove nothing.
        Outcome r = launch(std::string("--headless --verbose ") + args);
        EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
        EXPECT_FALSE(r.output.empty()) << args;
        EXPECT_EQ(count(r.output, "Initializing managers"), 0u) << args;
    }
    // Headless frames run flat out: a run nothing would end is refused before it spins.
    Outcome endless = lanefall::testing::RunCommand("timeout 60 " + std::string(LANEFALL_BINARY) +
                                                    " --headless --mute 2>&1");
    // timeout gives status 124 when it has to stop the program, so a run that spins fails this
    // check instead of hanging the tests.
    EXPECT_EQ(endless.exitCode, 2) << endless.output;
    EXPECT_EQ(count(endless.output, "needs something that ends it"), 1u) << endless.output;
    Outcome help = launch("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--data-dir", "--start", "--song", "--bot", "--games", "--record",
                               "--replay", "--report"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

// The version line, alone with --version and at the top of --help.
TEST(CommandLine, VersionIsPrintedAndHeadsTheHelp) {
    // Standard error is left out of the capture, so the line must come on standard output.
    Outcome version = launch("--version", false);
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the start, so a result of 0 means the output begins
    // with this text.
    EXPECT_EQ(version.output.rfind(std::string("Lanefall ") + LANEFALL_VERSION, 0), 0u)
        << version.output;
    EXPECT_EQ(count(version.output, "\n"), 1u) << version.output;
    EXPECT_EQ(count(version.output, "Initializing managers"), 0u);
    Outcome help = launch("--help", false);
    EXPECT_EQ(help.exitCode, 0);
    // version.output includes its newline, so the whole first line of the help must equal it.
    EXPECT_EQ(help.output.rfind(version.output, 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos);
}

TEST(CommandLine, ImportGoesThroughTheImportMenuAndABadFileGetsItsMessage) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-import-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string song = std::string(LANEFALL_FIXTURES) + "/tones/audio/clips/tone-a.ogg";
    struct Case {
        const char* delays;
        const char* said;  // null: nothing refused
    };
    for (const Case& c : {Case{"500 1000 750\n", nullptr},
                          Case{"500\n-5\n", "Import refused: beats.mid.txt, line 2: a negative"},
                          Case{"# none\n", "Import refused: beats.mid.txt: no delay in it"}}) {
        std::ofstream(dir / "beats.mid.txt") << c.delays;
        // A refused import ends the run by itself: no --frames then (the timeout only guards).
        Outcome r = lanefall::testing::RunCommand(
            "timeout 120 " + std::string(LANEFALL_BINARY) + " --headless" +
            (c.said ? " --frames 100000000" : " --frames 600") + " --data-dir " +
            (dir / "data").string() + " --import " + song + " " + (dir / "beats.mid.txt").string() +
            " 2>&1");
        if (c.said != nullptr) {
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_EQ(count(r.output, c.said), 1u) << r.output;
            EXPECT_EQ(count(r.output, "error"), 1u) << r.output;
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(count(r.output, "Import refused"), 0u) << r.output;
            EXPECT_EQ(count(r.output, "error"), 0u) << r.output;
        }
    }
    // A MIDI file as the beat file, as the menu takes it.
    Outcome midi = launch("--headless --frames 300 --data-dir " + (dir / "data").string() +
                          " --import " + song + " " + LANEFALL_ASSETS + "/audio/midi/Daybreak.mid");
    EXPECT_EQ(midi.exitCode, 0) << midi.output;
    EXPECT_EQ(count(midi.output, "Import refused"), 0u) << midi.output;
    EXPECT_EQ(count(midi.output, "error"), 0u) << midi.output;
    // A file name of Latin-1 bytes, kept in the report as best it can be, not thrown over.
    const fs::path latin1 = dir / "caf\xe9.mid.txt";
    std::ofstream(latin1) << "500 500\n";
    const fs::path latin1Report = dir / "latin1.json";
    Outcome named =
        launch("--headless --frames 300 --data-dir " + (dir / "data").string() + " --report " +
               latin1Report.string() + " --import " + song + " '" + latin1.string() + "'");
    EXPECT_EQ(named.exitCode, 0) << named.output;
    std::ifstream latin1In(latin1Report);
    const nlohmann::json latin1Json = nlohmann::json::parse(latin1In, nullptr, false);
    // With exceptions off, a report that does not parse comes back as discarded, and the indexing
    // below needs a real one.
    ASSERT_FALSE(latin1Json.is_discarded());
    // The beat file's name gives the song's: .txt is dropped, and the byte 0xE9, which is not
    // valid UTF-8 by itself, becomes U+FFFD, since JSON text must be UTF-8.
    EXPECT_EQ(latin1Json["games"][0]["songs"][0]["name"], "caf\ufffd.mid") << latin1Json.dump();
    // One file: the game listens for the beats, the frames waiting for it, and the report
    // names the song.
    const std::string daybreak = std::string(LANEFALL_ASSETS) + "/audio/clips/Daybreak.ogg";
    const fs::path report = dir / "report.json";
    Outcome one =
        launch("--headless --frames 900 --bot perfect --data-dir " + (dir / "data").string() +
               " --report " + report.string() + " --import " + daybreak);
    EXPECT_EQ(one.exitCode, 0) << one.output;
    EXPECT_EQ(count(one.output, "Listened to Daybreak.ogg: "), 1u) << one.output;
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_FALSE(json["games"].empty()) << json.dump();
    // An imported song belongs to no category, so the report holds null there; with a single file
    // the name is the song file's own.
    EXPECT_EQ(json["games"][0]["songs"][0]["category"], nullptr) << json.dump();
    EXPECT_EQ(json["games"][0]["songs"][0]["name"], "Daybreak.ogg") << json.dump();
    fs::remove_all(dir);
}

// Beats that fall between frames: each obstacle still reaches its target when its beat sounds,
// as the sync log tells (game times of the song's start and of each arrival).
TEST(CommandLine, ObstaclesReachTheirTargetsOnBeatsBetweenFrames) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("lanefall-cli-sync-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string song = std::string(LANEFALL_FIXTURES) + "/tones/audio/clips/tone-a.ogg";
    // Milliseconds, each counted from the beat before, so the beats fall at 0.307, 0.918, 1.531,
    // 2.148 and 2.767 s after the song's start.
    const std::vector<int> delays{307, 611, 613, 617, 619};
    {
        // The inner block closes the file before the game reads it.
        std::ofstream beats(dir / "beats.mid.txt");
        for (int d : delays) beats << d << "\n";
    }
    Outcome r = launch("--headless --bot perfect --games 1 --data-dir " + (dir / "data").string() +
                       " --sync-log " + (dir / "sync.txt").string() + " --import " + song + " " +
                       (dir / "beats.mid.txt").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream log(dir / "sync.txt");
    std::string kind;
    double at = 0, start = -1;
    std::vector<double> arrivals;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        // Lines that do not begin with a word and a number are passed over; of the song lines only
        // the first gives the start.
        if (!(words >> kind >> at)) continue;
        if (kind == "song" && start < 0) start = at;
        if (kind == "obstacle") arrivals.push_back(at);
    }
    ASSERT_GE(start, 0) << "no song was followed";
    // The loop below pairs arrivals with delays by index, so the counts must agree first.
    ASSERT_EQ(arrivals.size(), delays.size());
    double beat = start;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        beat += delays[i] * 0.001;
        // Half a millisecond is far less than a 60 Hz frame of 16.7 ms, so arrivals snapped to
        // such frames would not pass.
        EXPECT_NEAR(arrivals[i], beat, 0.0005) << "beat " << i;
    }
    fs::remove_all(dir);
}

// An output the run could not write fails the run, whatever else went well.
TEST(CommandLine, AnOutputThatCannotBeWrittenFailsTheRun) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("lanefall-cli-full-" + std::to_string(::getpid()));
    const fs::path shot =
        fs::temp_directory_path() / ("lanefall-cli-shot-" + std::to_string(::getpid()) + ".png");
    const fs::path report =
        fs::temp_directory_path() / ("lanefall-cli-full-" + std::to_string(::getpid()) + ".json");
    const std::string run =
        std::string(LANEFALL_BINARY) + " --headless --frames 30 --data-dir " + data.string() + " ";
    // A file size limit of nothing fails every write, as a full disk does.
    for (const std::string& command :
         {run + "--report - >/dev/full",
          run + "--screenshot " + shot.string() + " --screenshot-frame 2 --report - >/dev/full",
          "trap '' XFSZ; ulimit -f 0; exec " + run + "--report " + report.string()}) {
        // The parentheses keep the outer 2>&1 apart from the >/dev/full inside: the output fails
        // while the errors still reach the test. In the ulimit case the ignored XFSZ signal is
        // inherited through exec, so an oversized write returns an error and does not kill the
        // process, and the game can exit with 1 itself.
        Outcome r = lanefall::testing::RunCommand("(" + command + ") 2>&1");
        EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.output;
    }
    EXPECT_TRUE(fs::exists(shot)) << "the screenshot itself was written";
    // The report that hit the size limit must leave no file under its name.
    EXPECT_FALSE(fs::exists(report));
    fs::remove(shot);
    fs::remove_all(data);
}

// With the report on standard output the log moves to standard error, so the output parses.
TEST(CommandLine, AReportOnStandardOutputIsPlainJson) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("lanefall-cli-json-" + std::to_string(::getpid()));
    // Passing false keeps launch from adding 2>&1, which after 2>/dev/null would bring the log
    // back into the JSON.
    Outcome r = launch(
        "--headless --frames 30 --data-dir " + data.string() + " --report - 2>/dev/null", false);
    ASSERT_EQ(r.exitCode, 0);
    nlohmann::json report = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.output;
    EXPECT_EQ(report["frames"], 30);
    fs::remove_all(data);
}

// A game left running in the background, its output read as it comes.
class BackgroundGame {
  public:
    // Starts the game with both its outputs on one pipe. When pipe fails, pid_ and out_ stay at
    // -1, so WaitFor returns false and the destructor has nothing to end.
    explicit BackgroundGame(const std::string& args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            // exec puts the game in the shell's place, so pid_ is the game's own and a signal sent
            // to it reaches the game, not a shell around it.
            const std::string command = "exec " + std::string(LANEFALL_BINARY) + " " + args;
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has let go of its write end just above; while it held one, read would not see
        // the end of the output when the game exits.
        out_ = fds[0];
    }
    // Ends a game that Stop has not. The test of pid_ matters, as kill with -1 goes to all the
    // processes the user may signal, and waitpid clears the ended child away.
    ~BackgroundGame() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // A copy would kill the same process and close the same descriptor a second time.
    BackgroundGame(const BackgroundGame&) = delete;
    BackgroundGame& operator=(const BackgroundGame&) = delete;

    // Reads its output until `text` shows; false when it ends first.
    bool WaitFor(const std::string& text) {
        char buf[4096];
        // Searches all that has come so far, as the text may be split between two reads. read
        // blocks, so there is no time limit here.
        while (output.find(text) == std::string::npos) {
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Sends it `signal`, reads the rest of its output and returns its wait status.
    int Stop(int signal) {
        ::kill(pid_, signal);
        // Reading to the end comes before waitpid: a game with more to print than the pipe holds
        // would block, and waiting for it then would not return.
        char buf[4096];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;)
            output.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The process has been reaped and its number may be given to another one, so the
        // destructor must not signal it.
        pid_ = -1;
        return status;
    }

    std::string output;

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Runs two games at once on one folder: the later one must exit with 1 before its managers start,
// and once the first is gone a third must run as usual.
TEST(CommandLine, ASecondGameOnTheSameDataFolderStopsWithoutTouchingIt) {
    namespace fs = std::filesystem;
    const fs::path data =
        fs::temp_directory_path() / ("lanefall-cli-two-" + std::to_string(::getpid()));
    {
        // Past its settings: the data folder is its own from here to its exit.
        BackgroundGame first("--headless --verbose --frames 100000000 --data-dir " + data.string());
        ASSERT_TRUE(first.WaitFor("Initializing managers")) << first.output;
        Outcome second = launch("--headless --verbose --frames 10 --data-dir " + data.string());
        EXPECT_EQ(second.exitCode, 1) << second.output;
        EXPECT_EQ(count(second.output, "Another game is running on the data folder"), 1u)
            << second.output;
        EXPECT_EQ(count(second.output, "Initializing managers"), 0u) << second.output;
    }
    // The first game was ended with SIGKILL as its block closed and could tidy up nothing, so this
    // run shows that its hold on the folder ends with the process.
    Outcome after = launch("--headless --frames 10 --data-dir " + data.string());
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(count(after.output, "error"), 0u) << after.output;
    fs::remove_all(data);
}

// A second game on a data folder the first holds plays what the player imports, but keeps it
// nowhere: the library is the first game's alone.
TEST(CommandLine, ASecondGameOnTheDataFolderImportsNothingIntoItsLibrary) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-second-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path data = dir / "data";
    std::ofstream(dir / "beats.mid.txt") << "500 500 500\n";
    const std::string song = std::string(LANEFALL_FIXTURES) + "/tones/audio/clips/tone-a.ogg";
    {
        BackgroundGame first("--headless --verbose --frames 100000000 --data-dir " + data.string());
        ASSERT_TRUE(first.WaitFor("Initializing managers")) << first.output;
        // A --realtime run goes on beside the first game, where the --headless one in the test
        // above stops with 1.
        Outcome second = launch("--realtime --mute --frames 400 --data-dir " + data.string() +
                                " --import " + song + " " + (dir / "beats.mid.txt").string());
        EXPECT_EQ(second.exitCode, 0) << second.output;
        EXPECT_EQ(count(second.output,
                        "Not kept in My songs: tone-a.ogg: another game is running "
                        "on the data folder"),
                  1u)
            << second.output;
        EXPECT_EQ(count(second.output, "Import refused"), 0u) << second.output;
        // Having no songs folder passes as well as having an empty one; the exists check keeps
        // directory_iterator from throwing on a folder that is not there.
        EXPECT_FALSE(fs::exists(data / "songs") &&
                     fs::directory_iterator(data / "songs") != fs::directory_iterator())
            << "the second game wrote into the library";
    }
    fs::remove_all(dir);
}

// Stopped by a signal, a run without a window ends as at any other end: the frame it is in
// finishes, the report and the recording are written, and it exits 0.
TEST(CommandLine, ASignalEndsARunWithoutAWindowAndKeepsItsOutputs) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-signals-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* mode;
        int signal;
        bool inGame;  // stopped in a game, not on the way to it
    };
    // On the real clock a game is seconds away: that run is stopped on its way there.
    for (const Case& c :
         {Case{"--headless", SIGTERM, true}, Case{"--headless", SIGINT, true},
          Case{"--headless", SIGHUP, true}, Case{"--realtime --mute", SIGTERM, false}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + ::strsignal(c.signal));
        // Without this the recording of the round before would count as this round being underway.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const fs::path report = dir / "out" / "report.json", rec = dir / "out" / "rec.txt";
        // Neither --frames nor --games is given, so the run goes on until the signal.
        BackgroundGame game(std::string(c.mode) + " --bot perfect --data-dir " +
                            (dir / "data").string() + " --report " + report.string() +
                            " --record " + rec.string());
        // Stopped once the bot has moved the marker a few times (the recording is written as
        // it goes, beside its target).
        const long lines = c.inGame ? 8 : 1;
        bool underway = false;
        // 3000 waits of 10 ms make the 30 s of the message below.
        for (int wait = 0; wait < 3000 && !underway; ++wait) {
            // Looks at whichever files are there, as the recording has another name until it is
            // done. More than 8 newlines means at least nine complete lines.
            for (const auto& entry : fs::directory_iterator(dir / "out")) {
                std::ifstream partial(entry.path());
                const std::string text(std::istreambuf_iterator<char>(partial), {});
                underway = underway || std::count(text.begin(), text.end(), '\n') > lines;
            }
            if (!underway) ::usleep(10000);
        }
        ASSERT_TRUE(underway) << "nothing recorded within 30 s";
        const int status = game.Stop(c.signal);
        // WIFEXITED is true only when the game ended by its own exit; a signal left to its default
        // action would show as a kill.
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << game.output;
        EXPECT_EQ(count(game.output, "Stopping on "), 1u) << game.output;
        std::ifstream in(report);
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(json.is_object()) << game.output;
        if (c.inGame) {
            ASSERT_FALSE(json["games"].empty()) << json.dump();
            // A game cut short is still listed, as the last one, with its end given as quit.
            EXPECT_EQ(json["games"].back()["end"], "quit") << json.dump();
        }
        std::ifstream recIn(rec);
        std::string header;
        std::getline(recIn, header);
        EXPECT_EQ(header.substr(0, 14), "lanefall-input");
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
                << entry.path();
    }
    fs::remove_all(dir);
}

// A data folder that cannot be used is said once, plainly, and the run keeps going in memory.
TEST(CommandLine, ADataFolderThatIsADanglingLinkIsSaidOnce) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-dangling-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The link's target is not created, so the path is taken but leads nowhere.
    fs::create_symlink(dir / "nowhere", dir / "data");
    Outcome r = launch("--headless --bot perfect --games 1 --frames 3000 --data-dir " +
                       (dir / "data").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // "rror" finds both Error and error, so a second message with either spelling would raise the
    // count.
    EXPECT_EQ(count(r.output, "rror"), 1u) << r.output;
    EXPECT_EQ(count(r.output, (dir / "data").string() + " is a link to " +
                                  (dir / "nowhere").string() + ", which does not exist"),
              1u)
        << r.output;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    fs::remove_all(dir);
}

// An output that would overwrite the player's records or the run's own input stops the run.
TEST(CommandLine, AnOutputOntoThePlayersDataOrTheReplayedRecordingIsRefused) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-outputs-" + std::to_string(::getpid()));
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string records = R"({"Standard": 4200})";
    std::ofstream(data / "settings.json") << records;
    const std::string recording = "lanefall-input 1\n10 press Left\n";
    std::ofstream(dir / "rec.txt") << recording;
    // Reaches the settings by another path, so comparing the names alone would let this --report
    // through.
    fs::create_symlink(data / "settings.json", dir / "link.json");
    const std::string settings = (data / "settings.json").string();
    const std::string rec = (dir / "rec.txt").string();
    // One case has no file to lose yet: sync.txt would be new in the data folder, and is refused
    // for where it lies.
    for (const std::string& args :
         {"--record " + rec + " --replay " + rec, "--report " + settings, "--record " + settings,
          "--report " + (dir / "link.json").string(), "--sync-log " + settings,
          "--replay " + rec + " --sync-log " + rec, "--sync-log " + (data / "sync.txt").string(),
          "--screenshot " + settings + " --screenshot-frame 2"}) {
        SCOPED_TRACE(args);
        Outcome r =
            launch("--headless --verbose --frames 30 --data-dir " + data.string() + " " + args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(count(r.output, "error"), 1u) << r.output;
        EXPECT_EQ(count(r.output, "Initializing managers"), 0u) << r.output;
        // Read again after each run, so the case that damaged a file is the one that SCOPED_TRACE
        // names.
        std::ifstream settingsIn(settings), recIn(rec);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settingsIn), {}), records);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recIn), {}), recording);
    }
    fs::remove_all(dir);
}

// The picture never replaces what is not a file; through a link it goes to the link's target.
TEST(CommandLine, AScreenshotReplacesOnlyAFileAndWritesThroughALink) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-shots-" + std::to_string(::getpid()));
    fs::create_directories(dir / "pictures");
    const std::string data = " --data-dir " + (dir / "data").string();
    // Opening a FIFO for writing blocks while it has no reader, so the game must look at what the
    // path is before it opens it.
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
    fs::create_directories(dir / "folder.png");
    for (const char* name : {"fifo.png", "folder.png"}) {
        Outcome r = launch("--headless --frames 5" + data + " --screenshot " +
                           (dir / name).string() + " --screenshot-frame 2");
        EXPECT_EQ(r.exitCode, 2) << name << "\n" << r.output;
        EXPECT_EQ(count(r.output, "it is not replaced"), 1u) << r.output;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.png"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));

    // A relative target is resolved from the link's own folder, so this is dir/pictures/shot.png,
    // which does not exist until the run writes it.
    fs::create_symlink("pictures/shot.png", dir / "link.png");
    Outcome r = launch("--headless --frames 5" + data + " --screenshot " +
                       (dir / "link.png").string() + " --screenshot-frame 2");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // A rename onto the link's own path would have left a plain file here.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_GT(fs::file_size(dir / "pictures" / "shot.png"), 0u);
    fs::remove_all(dir);
}

// A report and a recording are put in place whole, as the screenshot is: through a link into
// the link's target, which is replaced and not written over (a second name for the old file
// keeps the old text), and never in place of what is not a file.
TEST(CommandLine, AReportAndARecordingReplaceTheirTargetsThroughALink) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-outlinks-" + std::to_string(::getpid()));
    fs::create_directories(dir / "out");
    const std::string data = " --data-dir " + (dir / "data").string();
    for (const char* name : {"report.json", "rec.txt", "sync.txt"}) {
        std::ofstream(dir / "out" / name) << "old";
        // The hard link is a second name for the same file: writing in place would change it too,
        // while a rename puts a new file under the first name and leaves "old" here.
        fs::create_hard_link(dir / "out" / name, dir / (std::string("old-") + name));
        fs::create_symlink(fs::path("out") / name, dir / name);
    }
    Outcome r = launch("--headless --frames 30" + data + " --report " +
                       (dir / "report.json").string() + " --record " + (dir / "rec.txt").string() +
                       " --sync-log " + (dir / "sync.txt").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto read = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name : {"report.json", "rec.txt", "sync.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(dir / name));
        EXPECT_EQ(read(dir / (std::string("old-") + name)), "old");
    }
    // The beginnings are enough to tell that the new contents arrived, since the files started out
    // as "old".
    EXPECT_TRUE(nlohmann::json::accept(read(dir / "out" / "report.json")));
    EXPECT_EQ(read(dir / "out" / "rec.txt").substr(0, 14), "lanefall-input");
    EXPECT_EQ(read(dir / "out" / "sync.txt").substr(0, 6), "frame ");
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
            << entry.path();

    // An output is refused at the start where a file cannot take its place; opened, a FIFO
    // would hang the run.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    // Each option meets a FIFO, a folder and a device. All are refused with 2 before the run,
    // unlike --report - sent to /dev/full, which fails at the write with 1.
    for (const char* option : {" --record ", " --sync-log ", " --report "}) {
        for (const char* at : {"fifo.txt", "out", "/dev/full"}) {
            const fs::path path = at[0] == '/' ? fs::path(at) : dir / at;
            Outcome refused = lanefall::testing::RunCommand(
                "timeout 60 " + std::string(LANEFALL_BINARY) + " --headless --frames 5" + data +
                option + path.string() + " 2>&1");
            // A game stuck on opening the FIFO would be stopped by timeout and show 124 here.
            EXPECT_EQ(refused.exitCode, 2) << option << at << "\n" << refused.output;
            EXPECT_EQ(count(refused.output, "it is not replaced"), 1u) << refused.output;
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.txt"));
    fs::remove_all(dir);
}

// An empty folder given as --assets is a start-up failure with status 1, not a bad argument with
// 2, and the message must name the file that was looked for.
TEST(CommandLine, AMissingSceneIsAClearStartUpError) {
    namespace fs = std::filesystem;
    fs::path empty =
        fs::temp_directory_path() / ("lanefall-noassets-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    Outcome r = launch("--headless --frames 1 --data-dir " + (empty / "data").string() +
                       " --assets " + empty.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("scene.json"), std::string::npos) << r.output;
    fs::remove_all(empty);
}

}  // namespace

namespace lanefall {
namespace {

// The page's query string as the browser decodes it; a value never becomes an option.
TEST(QueryArguments, NamesAndValuesAreDecodedAndAValueStaysWithItsName) {
    using Args = std::vector<std::string>;
    // The string is split at & before it is decoded, so %26 and %3D in a value stay inside it:
    // games=1%26report%3D- gives one argument, not two. Empty pieces and a piece with no name are
    // dropped, a name without = becomes a bare option, + becomes a space, and an escape that is
    // not two hex digits is kept as it stands.
    const struct {
        const char* query;
        Args args;
    } cases[] = {
        {"?seed=3&bot=perfect&mute", {"--seed=3", "--bot=perfect", "--mute"}},
        {"", {}},
        {"?&&=x&", {}},
        {"song=Standard%2FDaybreak&t=a+b%20c", {"--song=Standard/Daybreak", "--t=a b c"}},
        {"?seed=--report&x=%zz%4", {"--seed=--report", "--x=%zz%4"}},
        {"?games=1%26report%3D-", {"--games=1&report=-"}},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryArguments(c.query), c.args) << c.query;
}

}  // namespace
}  // namespace lanefall
