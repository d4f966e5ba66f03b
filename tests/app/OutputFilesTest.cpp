/*
 * Checks OutputProblem against a real folder tree, since links, FIFOs and folders can only be told
 * apart on disk. The tree is built first, then each row of the table passes its outputs with the
 * same inputs and data folder, and the returned text is matched. At the end two of the player's
 * files are read again to show that the checks left their content alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/OutputFiles.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;

// Every output option goes through one check: a table of where an output may and may not go.
TEST(OutputFiles, AnOutputGoesNowhereThePlayersDataOrTheRunsInputsAre) {
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-outputs-" + std::to_string(::getpid()));
    const fs::path data = dir / "data";
    fs::create_directories(data / "songs" / "Tune");
    for (const fs::path& file : {data / "settings.json", data / "songs" / "Tune" / "song.json",
                                 dir / "rec.txt", dir / "old.json"})
        std::ofstream(file) << "kept";
    fs::create_symlink(data / "settings.json", dir / "link-to-settings");
    // A hard link has a path of its own but is the same file, so comparing path text alone would
    // not connect it with the --replay input.
    fs::create_hard_link(dir / "rec.txt", dir / "rec-again.txt");
    // The relative target resolves against the link's own folder, and neither that folder
    // "nowhere" nor the file in it exists.
    fs::create_symlink("nowhere/yet.json", dir / "dangling");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const std::vector<CommandLineFile> inputs{{"--replay", dir / "rec.txt"}};

    struct Case {
        std::vector<CommandLineFile> outputs;
        const char* said;  // null: may be written
    };
    // In a row with two outputs the refused one stands last, because the loop takes the option it
    // expects in the message from back().
    const Case cases[] = {
        {{{"--sync-log", dir / "sync.txt"}, {"--report", dir / "old.json"}}, nullptr},
        {{{"--record", dir / "dangling"}}, nullptr},
        {{{"--sync-log", data / "settings.json"}}, "is the settings file"},
        {{{"--report", dir / "link-to-settings"}}, "is the settings file"},
        {{{"--sync-log", dir / "data" / ".." / "data" / "settings.json"}}, "is the settings file"},
        {{{"--record", data / "songs" / "Tune" / "song.json"}}, "is in the data folder"},
        {{{"--report", data / "new.json"}}, "is in the data folder"},
        {{{"--sync-log", dir / "rec.txt"}}, "is the file of --replay, which this run reads"},
        {{{"--record", dir / "rec-again.txt"}}, "is the file of --replay"},
        {{{"--report", dir / "a.json"}, {"--sync-log", dir / "a.json"}},
         "is also the file of --report"},
        {{{"--sync-log", dir / "fifo"}}, "is a FIFO, not a regular file; it is not replaced"},
        {{{"--sync-log", dir / "folder"}}, "is a folder, not a regular file"},
        {{{"--record", "/dev/null"}}, "is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string problem = OutputProblem(c.outputs, inputs, data);
        SCOPED_TRACE(c.outputs.back().option + " " + c.outputs.back().path.string());
        if (c.said == nullptr) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
            // Searching backwards from position 0 can match only at the very start, so the message
            // must open with the refused option and a space.
            EXPECT_EQ(problem.rfind(c.outputs.back().option + " ", 0), 0u) << problem;
        }
    }
    for (const char* name : {"settings.json", "songs/Tune/song.json"}) {
        std::ifstream in(data / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lanefall
