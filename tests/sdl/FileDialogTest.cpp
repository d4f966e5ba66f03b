/*
 * Tests two ways of asking the player for a file: a child process that runs a zenity-like program,
 * and a line typed over the game. Small shell scripts play the program, so its output and exit
 * status are under the test's control. A question is started with a shared answer object that the
 * test keeps, and polling the dialog fills it in once the child is done; the typed line fills it
 * on confirming or cancelling. In both ways an empty path means that nothing was chosen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/sdl/PathPrompt.hpp"
#include "platform/sdl/SdlFileDialog.hpp"
#include "platform/sdl/ZenityDialog.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

namespace fs = std::filesystem;

const FileQuestion kSong{"Open File", "", "ogg"};

// A stand-in for zenity: a shell script that notes its arguments, one a line, then runs body.
struct FakeZenity {
    // The folder's name holds the process id and the test's name, so test processes running side
    // by side do not share a script. Two fakes within one test do share it, so the first has to be
    // destroyed before the next is made.
    explicit FakeZenity(const std::string& body) {
        dir = fs::temp_directory_path() /
              ("lanefall-zenity-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        program = dir / "zenity";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // flushed and released before it is run.
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                               << (dir / "args").string() << "'\n"
                               << body << "\n";
        ::chmod(program.c_str(), 0755);
    }
    ~FakeZenity() { fs::remove_all(dir); }
    // Has to be called while the fake lives, since the destructor removes the file. An argument
    // holding a line break would come back as two.
    std::vector<std::string> args() const {
        std::ifstream in(dir / "args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    fs::path dir, program;
};

// Polls, letting each poll wait a little for the child, until the answer comes.
bool answered(ZenityDialog& dialog, const std::shared_ptr<FileAnswer>& answer) {
    // Gives up after 400 polls, so a dialog that stays silent fails the test instead of hanging
    // it.
    for (int i = 0; i < 400 && !answer->answered; ++i) dialog.Poll(50);
    return answer->answered;
}

TEST(ZenityDialog, RunsTheProgramWithoutAShellAndReadsThePathItPrints) {
    FakeZenity fake("printf '%s\\n' '/music/my song.ogg'");
    ZenityDialog dialog(fake.program);
    struct Case {
        FileQuestion question;
        std::vector<std::string> args;
    };
    // "mp3 flac" turns into a lower-case and an upper-case pattern for each extension, an empty
    // list drops the filter, and "/my music" gains a slash at its end. The quotes, the semicolon
    // and $HOME must arrive unchanged in one argument, which a shell on the way would break up or
    // expand.
    const Case cases[] = {
        {kSong, {"--file-selection", "--title=Open File", "--file-filter=*.ogg *.OGG"}},
        {{"Song", "", "mp3 flac"},
         {"--file-selection", "--title=Song", "--file-filter=*.mp3 *.MP3 *.flac *.FLAC"}},
        {{"Pick one; rm -rf \"$HOME\"", "/my music", ""},
         {"--file-selection", "--title=Pick one; rm -rf \"$HOME\"", "--filename=/my music/"}},
    };
    for (const Case& c : cases) {
        auto answer = std::make_shared<FileAnswer>();
        ASSERT_TRUE(dialog.Start(c.question, answer));
        ASSERT_TRUE(answered(dialog, answer));
        EXPECT_EQ(answer->path, "/music/my song.ogg");
        EXPECT_EQ(fake.args(), c.args);
        EXPECT_FALSE(dialog.Running());
    }
}

TEST(ZenityDialog, AnythingButAPathAndExitZeroIsACancel) {
    struct Case {
        const char* body;
        const char* path;
    };
    // A path counts only when the child exits with 0 and its first line is not empty: "/a.ogg"
    // followed by exit 5 yields "", while "/a.ogg\r\n/b.ogg\n" yields "/a.ogg", with the carriage
    // return removed too.
    const Case cases[] = {
        {"exit 1", ""},                                 // Cancel or Escape
        {"printf '/a.ogg\\n'; exit 5", ""},             // failed after printing
        {"printf '/a.ogg'", "/a.ogg"},                  // no line break
        {"printf '/a.ogg\\r\\n/b.ogg\\n'", "/a.ogg"},   // one file only
        {"printf '\\n'", ""},                           // nothing chosen
        {"kill -9 $$", ""},                             // killed
        {"head -c 200000 /dev/zero | tr '\\0' a", ""},  // no path is that long
        {"exec 1>&-; exit 0", ""},                      // closes its output early
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        FakeZenity fake(c.body);
        ZenityDialog dialog(fake.program);
        auto answer = std::make_shared<FileAnswer>();
        ASSERT_TRUE(dialog.Start(kSong, answer));
        ASSERT_TRUE(answered(dialog, answer));
        EXPECT_EQ(answer->path, c.path);
    }
}

TEST(ZenityDialog, AskingAgainOrLeavingEndsTheOpenDialogAsACancel) {
    // exec lets tail take over the shell's process, so ending the child leaves no tail running
    // behind it.
    FakeZenity fake("exec tail -f /dev/null");  // the player never answers
    auto first = std::make_shared<FileAnswer>();
    auto second = std::make_shared<FileAnswer>();
    {
        ZenityDialog dialog(fake.program);
        ASSERT_TRUE(dialog.Start(kSong, first));
        dialog.Poll();  // returns at once: the frame goes on
        EXPECT_FALSE(first->answered);
        ASSERT_TRUE(dialog.Start(kSong, second));
        EXPECT_TRUE(first->answered);
        EXPECT_EQ(first->path, "");
        EXPECT_TRUE(dialog.Running());
    }
    EXPECT_TRUE(second->answered);
    EXPECT_EQ(second->path, "");

    ZenityDialog missing(fake.dir / "no-such-program");
    auto never = std::make_shared<FileAnswer>();
    // A failed start leaves the answer open, so the caller can still have it answered in another
    // way.
    EXPECT_FALSE(missing.Start(kSong, never));
    EXPECT_FALSE(never->answered);
}

TEST(PathPrompt, CleansWhatIsTypedOrPasted) {
    const char* home = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned; afterwards the
    // pointer is only compared with null.
    const std::string saved = home != nullptr ? home : "";
    ::setenv("HOME", "/home/player", 1);
    struct Case {
        const char* typed;
        const char* path;
    };
    const Case cases[] = {
        {"/music/a.ogg", "/music/a.ogg"},
        {"  \t'/music/my song.ogg' ", "/music/my song.ogg"},
        {"\"/music/a.ogg\"", "/music/a.ogg"},
        {"file:///music/my%20song%2Cmix.ogg", "/music/my song,mix.ogg"},
        {"file:///music/100%", "/music/100%"},
        {"~/a.ogg", "/home/player/a.ogg"},
        {"'", "'"},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PathPrompt::Clean(c.typed), c.path) << c.typed;
    if (home != nullptr)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// Without zenity the question is a line over the game.
TEST(SdlFileDialog, WithoutZenityAskForATypedPathOverTheGame) {
    SdlFileDialog unattached{fs::path()};
    auto nowhere = unattached.Ask(kSong);
    EXPECT_TRUE(nowhere->answered);  // no scene to ask on: cancelled
    EXPECT_EQ(nowhere->path, "");

    testing::TestEngine t;
    // A zenity that will not start falls back on the typed line too.
    SdlFileDialog dialog{fs::path("/no/such/zenity")};
    dialog.Attach(t.engine);
    auto answer = dialog.Ask({"Open File", "/music", "ogg"});
    ASSERT_TRUE(dialog.Typing());
    EXPECT_EQ(dialog.Prompt().Typed(), "/music/");
    // Typing stops at the line break, so "ignored" is dropped.
    dialog.Prompt().Type("caf\xC3\xA9.oggx\nignored");
    EXPECT_EQ(dialog.Prompt().Typed(), "/music/caf\xC3\xA9.oggx");
    // Five erases take ".oggx" and the sixth takes both bytes of "é"; erasing by byte would leave
    // half a character behind.
    for (int i = 0; i < 6; ++i) dialog.Prompt().Erase();  // "é" is two bytes, one character
    EXPECT_EQ(dialog.Prompt().Typed(), "/music/caf");
    dialog.Prompt().Type("e.ogg");
    t.Frames(1);
    EXPECT_FALSE(answer->answered);
    dialog.Prompt().Confirm();
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(answer->path, "/music/cafe.ogg");
    EXPECT_FALSE(dialog.Typing());

    // A new question cancels the open one; Esc cancels too.
    auto first = dialog.Ask(kSong);
    auto second = dialog.Ask(kSong);
    EXPECT_TRUE(first->answered);
    EXPECT_EQ(first->path, "");
    dialog.Prompt().Type("/x.ogg");
    dialog.Prompt().Cancel();
    EXPECT_TRUE(second->answered);
    EXPECT_EQ(second->path, "");
}

}  // namespace
}  // namespace lanefall::platform
