#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "audio/SongLibrary.hpp"
#include "support/FsyncSpy.hpp"
#include "support/Unprivileged.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;

const fs::path kSong = fs::path(LANEFALL_FIXTURES) / "tones/audio/clips/tone-a.ogg";

struct Data {
    Data() {
        path = fs::temp_directory_path() /
               ("lanefall-library-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~Data() {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    fs::path songs() const { return path / "songs"; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(songs()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string add(const fs::path& song = kSong, const std::string& title = "Tune") const {
        std::string error;
        std::string name = SongLibrary(path).Add(song, "500 500", title, 4, 120, error);
        EXPECT_EQ(error, "");
        return name;
    }
    fs::path path;
};

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// What an import or a removal cut short leaves goes at the next listing; a song in the
// middle of being kept by this game is never among it, and the songs themselves stay.
TEST(SongLibrary, ListingRemovesWhatAnImportOrARemovalCutShortLeft) {
    Data data;
    const std::string kept = data.add();
    for (const char* left : {".Tune.part", ".Tune.part-a1B2c3", ".Tune.gone"}) {
        fs::create_directories(data.songs() / left / "inner");
        write(data.songs() / left / "inner" / "audio.ogg", std::string(4096, 'x'));
    }
    // Not one of ours: a hidden file of the player's, and a name that only looks like one.
    write(data.songs() / ".notes", "mine");
    fs::create_directories(data.songs() / ".Tune.partial");
    // Another game holds the folder: its imports may be in flight, nothing is touched.
    EXPECT_EQ(SongLibrary(data.path, true).List().size(), 1u);
    EXPECT_EQ(data.entries().size(), 6u);
    const std::vector<LibrarySong> songs = SongLibrary(data.path).List();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].name, kept);
    EXPECT_EQ(data.entries(), (std::vector<std::string>{".Tune.partial", ".notes", kept}));
}

// A failed import leaves no hidden folder behind; a removal that cannot delete every file says
// which, and what failed; a leftover that cannot go is said at the listing.
TEST(SongLibrary, WhatCannotBeWrittenOrRemovedIsSaidAndLeavesNothingHalfDone) {
    Data data;
    data.add();
    // The song where the unprivileged user may read it: the project's folder may not be open
    // to all.
    const fs::path song = data.path / "big.ogg";
    fs::copy_file(kSong, song);
    // A file size limit fails the copy part-way, as a full disk does.
    const int full = testing::RunUnprivileged(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            const std::string name = SongLibrary(data.path).Add(song, "500", "Big", 4, 0, error);
            if (!name.empty()) return 1;
            if (error.find("cannot copy the song") == std::string::npos) return 2;
            return 0;
        },
        {data.path, data.songs(), song});
    EXPECT_EQ(full, 0);
    EXPECT_EQ(data.entries(), (std::vector<std::string>{"tone-a"}));

    // A folder inside the song that the player may not write to: the entry leaves the list, its
    // files stay, and the removal says so.
    fs::create_directories(data.songs() / "tone-a" / "locked");
    write(data.songs() / "tone-a" / "locked" / "file", "x");
    const int removal = testing::RunUnprivileged(
        [&] {
            fs::permissions(data.songs() / "tone-a" / "locked",
                            fs::perms::owner_read | fs::perms::owner_exec);
            std::string error;
            const SongLibrary library(data.path);
            if (!library.Remove("tone-a", error)) return 1;
            if (error.find(".tone-a.gone") == std::string::npos) return 2;
            if (error.find("Permission denied") == std::string::npos) return 3;
            if (!library.List().empty()) return 4;
            if (library.Leftover().find(".tone-a.gone") == std::string::npos) return 5;
            return 0;
        },
        {data.path, data.songs(), data.songs() / "tone-a", data.songs() / "tone-a" / "locked",
         data.songs() / "tone-a" / "locked" / "file"});
    EXPECT_EQ(removal, 0);
}

// Two games keeping songs of one file name at the same moment: each entry is one song whole,
// its audio with its own beats, and none is dropped.
TEST(SongLibrary, SongsOfOneNameKeptAtOnceByManyProcessesNeverMix) {
    Data data;
    constexpr int kWriters = 6;
    for (int round = 0; round < 4; ++round) {
        std::vector<pid_t> writers;
        for (int i = 0; i < kWriters; ++i) {
            const fs::path own =
                data.path / ("from-" + std::to_string(round) + "-" + std::to_string(i));
            fs::create_directories(own);
            write(own / "Tune.ogg", "audio " + std::to_string(round) + "-" + std::to_string(i) +
                                        std::string(200000, 'x'));
            const pid_t pid = ::fork();
            if (pid == 0) {
                std::string error;
                const std::string name = SongLibrary(data.path).Add(
                    own / "Tune.ogg", std::to_string(round) + "-" + std::to_string(i), "Tune", 4, 0,
                    error);
                if (name.empty()) std::fprintf(stderr, "not kept: %s\n", error.c_str());
                ::_exit(name.empty() ? 1 : 0);
            }
            writers.push_back(pid);
        }
        for (pid_t pid : writers) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    const std::vector<LibrarySong> songs = SongLibrary(data.path).List();
    EXPECT_EQ(songs.size(), 4u * kWriters);
    for (const LibrarySong& song : songs) {
        SCOPED_TRACE(song.name);
        EXPECT_EQ(song.missing, "");
        std::ifstream audio(song.audio), beats(song.delays);
        std::string audioTag, beatsText;
        audio >> audioTag >> audioTag;
        beats >> beatsText;
        EXPECT_EQ(audioTag.substr(0, beatsText.size()), beatsText);
    }
}

// Only a song's own folder can be removed: not a hidden leftover, not the library itself.
TEST(SongLibrary, RemovalTakesOnlyASongsFolder) {
    Data data;
    data.add();
    fs::create_directories(data.songs() / ".hidden");
    const SongLibrary library(data.path);
    for (const char* name : {".hidden", "..", ".", "", "tone-a/..", "missing"}) {
        std::string error;
        EXPECT_FALSE(library.Remove(name, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_TRUE(fs::exists(data.songs() / ".hidden"));
    EXPECT_EQ(library.List().size(), 1u);
    EXPECT_FALSE(SongLibrary(data.path, true).Remove("tone-a"));
    EXPECT_TRUE(library.Remove("tone-a"));
    EXPECT_TRUE(library.List().empty());
}

// A song is on disk, and named in its folder, before the import says it is kept.
TEST(SongLibrary, AnAddedSongIsSyncedWholeBeforeItIsListed) {
    Data data;
    testing::FsyncSpy spy;
    const std::string name = data.add();
    const std::vector<std::string> synced = spy.Paths();
    const std::string part = (data.songs() / ".tone-a.part-").string();
    for (const char* file : {"/audio.ogg", "/beats.mid.txt", "/song.json", ""}) {
        EXPECT_TRUE(std::any_of(synced.begin(), synced.end(),
                                [&](const std::string& p) {
                                    return p.rfind(part, 0) == 0 && p.ends_with(file) &&
                                           p.size() == part.size() + 6 + std::string(file).size();
                                }))
            << file << ::testing::PrintToString(synced);
    }
    // The rename into the library, and the library's own folder when it was made.
    EXPECT_EQ(std::count(synced.begin(), synced.end(), data.songs().string()), 1)
        << ::testing::PrintToString(synced);
    EXPECT_EQ(std::count(synced.begin(), synced.end(), data.path.string()), 1)
        << ::testing::PrintToString(synced);
    EXPECT_EQ(name, "tone-a");
}

// Whatever an entry's files are, listing reads each as a bounded regular file: a FIFO or an
// oversized description is listed as damaged at once, never waited on or read whole.
TEST(SongLibrary, AnEntryOfFifosOrHugeFilesIsListedAsDamagedAtOnce) {
    Data data;
    data.add(kSong, "Fifo");
    data.add(kSong, "Huge");
    data.add(kSong, "Beats");
    data.add(kSong, "Fine");
    fs::remove(data.songs() / "tone-a" / "song.json");
    ASSERT_EQ(::mkfifo((data.songs() / "tone-a" / "song.json").c_str(), 0644), 0);
    // Valid JSON, one byte over the limit.
    std::string padded = R"({"title": "Huge", "audio": "audio.ogg", "pad": ")";
    padded += std::string(SongLibrary::kMaxInfoBytes + 1 - padded.size() - 2, ' ') + "\"}";
    ASSERT_EQ(padded.size(), SongLibrary::kMaxInfoBytes + 1);
    write(data.songs() / "tone-a 2" / "song.json", padded);
    fs::remove(data.songs() / "tone-a 3" / "beats.mid.txt");
    ASSERT_EQ(::mkfifo((data.songs() / "tone-a 3" / "beats.mid.txt").c_str(), 0644), 0);
    const std::vector<LibrarySong> songs = SongLibrary(data.path).List();
    ASSERT_EQ(songs.size(), 4u);
    for (const LibrarySong& song : songs) {
        SCOPED_TRACE(song.name);
        EXPECT_EQ(song.missing.empty(), song.name == "tone-a 4") << song.missing;
    }
    // One byte less is read.
    padded.erase(padded.size() - 3, 1);
    write(data.songs() / "tone-a 2" / "song.json", padded);
    const auto again = SongLibrary(data.path).List();
    EXPECT_TRUE(std::any_of(again.begin(), again.end(), [](const LibrarySong& s) {
        return s.title == "Huge" && s.missing.empty();
    }));
}

// Hand-edited orders, however large, never overflow and never put the newest song last.
TEST(SongLibrary, TheNewestSongIsListedFirstWhateverOrdersTheOthersHold) {
    Data data;
    data.add(kSong, "Old");
    data.add(kSong, "Older");
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    write(data.songs() / "tone-a" / "song.json",
          R"({"title": "Old", "audio": "audio.ogg", "order": )" + max + "}");
    write(data.songs() / "tone-a 2" / "song.json",
          R"({"title": "Older", "audio": "audio.ogg", "order": 18446744073709551615})");
    data.add(kSong, "New");
    const std::vector<LibrarySong> songs = SongLibrary(data.path).List();
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0].title, "New");
}

// A folder name from a song's file: short enough for any file system, whole characters, no
// way out of the library and nothing hidden.
TEST(SongLibrary, AFolderNameIsShortWholeAndStaysInTheLibrary) {
    Data data;
    const fs::path from = data.path / "from";
    fs::create_directories(from);
    struct Case {
        std::string file;
        std::string folder;
    };
    const std::string e = "\u00e9";  // two bytes
    std::string longName, cut;
    for (int i = 0; i < 60; ++i) longName += e;
    for (int i = 0; i < 40; ++i) cut += e;
    for (const Case& c :
         {Case{longName + ".ogg", cut}, Case{std::string(100, 'a') + ".ogg", std::string(80, 'a')},
          Case{"a" + longName + ".ogg", "a" + cut.substr(0, 78)}, Case{"..hidden.ogg", "hidden"},
          Case{"...ogg", "song"}}) {
        SCOPED_TRACE(c.file);
        fs::copy_file(kSong, from / c.file, fs::copy_options::overwrite_existing);
        EXPECT_EQ(data.add(from / c.file), c.folder);
        EXPECT_TRUE(fs::is_directory(data.songs() / c.folder));
    }
}

}  // namespace
}  // namespace lanefall
