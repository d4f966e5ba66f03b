/*
 * Runs the build's own install step and its Debian packaging, then checks the results from outside
 * by starting shell commands and reading files. The suite fixture installs once into a prefix
 * under a per-process scratch folder, and its tests share that tree; the package test clears the
 * same folder and fills it again with an unpacked .deb. Both routes meet in the helpers that start
 * the game away from the build tree and read back a bot game's JSON report. Checks that lean on
 * optional system tools are left out, or the test skipped, when the tools are absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/RunCommand.hpp"

// This build installed into a temporary prefix, and packaged as a .deb unpacked into a throwaway
// root: each must play from where it landed.
namespace {

namespace fs = std::filesystem;
using lanefall::testing::RunCommand;

// The process id keeps two test runs on one machine from deleting each other's trees.
const fs::path kScratch =
    fs::temp_directory_path() / ("lanefall-install-" + std::to_string(::getpid()));

// Single quotes keep spaces and most shell characters literal; the path itself must not contain a
// single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

bool haveTool(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null 2>&1").exitCode == 0;
}

// The installed game, with an environment that points nowhere: it must find its own assets.
lanefall::testing::CommandOutcome runInstalled(const fs::path& executable,
                                               const std::string& args) {
    // The path must be absolute, because the shell has moved to / by the time it starts the game.
    // The arguments are pasted in unquoted, so a caller can end them with a redirection, which
    // then applies to the game alone.
    return RunCommand("cd / && LANEFALL_ASSETS=/nonexistent " + quoted(executable) +
                      " --data-dir " + quoted(kScratch / "data") + " " + args);
}

// A perfect bot's Standard game: it starts and every hit it makes is worth 3.
void expectBotGame(const fs::path& executable) {
    // The report goes to standard output, so standard error is dropped to keep stray messages out
    // of the JSON.
    auto r = runInstalled(executable,
                          "--headless --start Standard --bot perfect --frames 1500 "
                          "--report - 2>/dev/null");
    ASSERT_EQ(r.exitCode, 0) << executable << "\n" << r.output;
    nlohmann::json report = nlohmann::json::parse(r.output);
    ASSERT_EQ(report["games"].size(), 1u) << r.output;
    const nlohmann::json& hits = report["games"][0]["hits"];
    // Without a minimum, a game that recorded no hits would pass the loop below unnoticed.
    EXPECT_GE(hits.size(), 3u) << r.output;
    for (const auto& hit : hits) EXPECT_EQ(hit, 3) << r.output;
}

class Install : public ::testing::Test {
  protected:
    static inline fs::path prefix = kScratch / "prefix";

    static void SetUpTestSuite() {
        fs::remove_all(kScratch);
        fs::create_directories(kScratch);
        auto r = RunCommand(std::string(LANEFALL_CMAKE) + " --install " +
                            quoted(LANEFALL_BUILD_DIR) + " --prefix " + quoted(prefix) + " 2>&1");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    static void TearDownTestSuite() { fs::remove_all(kScratch); }

    static fs::path under(const std::string& folder, const std::string& rest) {
        // Joining paths with / drops everything on the left when the right side is absolute, so
        // the folder must be relative to stay inside the prefix.
        return prefix / folder / rest;
    }
};

TEST_F(Install, PutsTheGameItsAssetsAndItsDesktopFilesUnderThePrefix) {
    const std::string id = LANEFALL_APP_ID;
    const fs::path assets = prefix / LANEFALL_INSTALL_ASSETDIR;
    for (const fs::path& file :
         {under(LANEFALL_INSTALL_BINDIR, "lanefall"), assets / "scene.json",
          under(LANEFALL_INSTALL_DATADIR, "applications/" + id + ".desktop"),
          under(LANEFALL_INSTALL_DATADIR, "metainfo/" + id + ".metainfo.xml"),
          under(LANEFALL_INSTALL_MANDIR, "man6/lanefall.6.gz")})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // Only what the game reads: no MIDI sources, no notes for authors.
    for (const auto& entry : fs::recursive_directory_iterator(assets)) {
        // The walk visits folders as well as files, so a folder named midi is caught at any depth,
        // even an empty one.
        EXPECT_NE(entry.path().filename(), "midi") << entry.path();
        EXPECT_NE(entry.path().extension(), ".md") << entry.path();
    }
}

TEST_F(Install, IconIsAPngAtEveryHicolorSize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon = under(LANEFALL_INSTALL_DATADIR,
                                    "icons/hicolor/" + dimension + "/apps/" LANEFALL_APP_ID ".png");
        std::ifstream in(icon, std::ios::binary);
        ASSERT_TRUE(in) << icon;
        // The signature, then the header chunk with the width and height, big-endian.
        std::array<unsigned char, 24> head{};
        in.read(reinterpret_cast<char*>(head.data()), head.size());
        // The first signature byte is not a letter, so the comparison starts at the second. The
        // array starts zeroed, so a file too short to hold the signature fails here.
        ASSERT_EQ(std::string(reinterpret_cast<char*>(head.data()) + 1, 3), "PNG") << icon;
        auto word = [&](std::size_t at) {
            // Each byte is widened before shifting so that the top one cannot land in an int's
            // sign bit. Bytes 0, 0, 1, 0 give 1 << 8 = 256.
            return static_cast<int>(std::uint32_t{head[at]} << 24 |
                                    std::uint32_t{head[at + 1]} << 16 |
                                    std::uint32_t{head[at + 2]} << 8 | std::uint32_t{head[at + 3]});
        };
        // Eight signature bytes, four of chunk length and four of chunk type put the width at 16
        // and the height at 20.
        EXPECT_EQ(word(16), size) << icon;
        EXPECT_EQ(word(20), size) << icon;
    }
}

TEST_F(Install, InstalledGamePlaysWithItsOwnAssets) {
    const fs::path game = under(LANEFALL_INSTALL_BINDIR, "lanefall");
    auto r = runInstalled(game, "--headless --frames 60 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    expectBotGame(game);
}

TEST_F(Install, DesktopEntryAndMetainfoValidate) {
    const fs::path desktop =
        under(LANEFALL_INSTALL_DATADIR, "applications/" LANEFALL_APP_ID ".desktop");
    const fs::path metainfo =
        under(LANEFALL_INSTALL_DATADIR, "metainfo/" LANEFALL_APP_ID ".metainfo.xml");
    bool checked = false;
    if (haveTool("desktop-file-validate")) {
        auto r = RunCommand("desktop-file-validate " + quoted(desktop) + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "") << r.output;  // hints too
        checked = true;
    }
    if (haveTool("appstreamcli")) {
        auto r = RunCommand("appstreamcli validate --no-net " + quoted(metainfo) + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        checked = true;
    }
    // One tool is enough for a result; the skip is for a run that validated nothing.
    if (!checked) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

// The manual page names every option the game takes, and renders without a warning.
TEST_F(Install, ManualPageHasEveryOptionOfTheHelp) {
    const fs::path page = under(LANEFALL_INSTALL_MANDIR, "man6/lanefall.6.gz");
    auto text = RunCommand("gzip -dc " + quoted(page));
    ASSERT_EQ(text.exitCode, 0);
    auto help = RunCommand(std::string(LANEFALL_BINARY) + " --help");
    ASSERT_EQ(help.exitCode, 0);
    // Every long option the help names: "--" and then lower-case letters and dashes.
    std::set<std::string> options;
    const std::string& h = help.output;
    for (std::size_t at = h.find("--"); at != std::string::npos; at = h.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < h.size() && ((h[end] >= 'a' && h[end] <= 'z') || h[end] == '-')) ++end;
        // At least two characters must follow the dashes, so a bare "--" is not taken for an
        // option. For "--data-dir" the scan runs over the inner dash and keeps the whole name.
        if (end > at + 3) options.insert(h.substr(at, end - at));
    }
    // Guards against help text that yields few or no names, which would leave the loop below with
    // little to check.
    EXPECT_GT(options.size(), 15u);
    for (const std::string& name : options) {
        // The page source writes an option in bold with its dashes escaped, so "--data-dir" is
        // looked for as \fB\-\-data\-dir.
        std::string inRoff = "\\fB";
        for (char c : name) inRoff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(text.output.find(inRoff), std::string::npos) << name;
    }
    if (haveTool("groff")) {
        // With -z groff prints no page, so whatever is captured is a warning or an error.
        auto r = RunCommand("gzip -dc " + quoted(page) + " | groff -man -Tutf8 -ww -z 2>&1");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, "") << r.output;
    }
}

// The .deb built by CPack, unpacked as dpkg would install it but into a throwaway root.
TEST(Package, DebUnpackedPlaysAndDependsOnTheLinkedLibraries) {
    if (!haveTool("dpkg-deb") || !haveTool("dpkg-shlibdeps"))
        GTEST_SKIP() << "no dpkg-deb or dpkg-shlibdeps (dpkg-dev)";
    const fs::path scratch = kScratch / "deb";
    fs::remove_all(kScratch);
    fs::create_directories(scratch);
    auto packed = RunCommand("cd " + quoted(scratch) + " && " + LANEFALL_CPACK + " --config " +
                             quoted(fs::path(LANEFALL_BUILD_DIR) / "CPackConfig.cmake") +
                             " -G DEB -B " + quoted(scratch / "out") + " 2>&1");
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    fs::path deb;
    // The package is found by its extension, so the test need not know the file name CPack gives
    // it.
    for (const auto& entry : fs::directory_iterator(scratch / "out"))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << packed.output;

    auto fields = RunCommand("dpkg-deb -f " + quoted(deb) + " Package Depends Section");
    EXPECT_NE(fields.output.find("Package: lanefall"), std::string::npos) << fields.output;
    EXPECT_NE(fields.output.find("Section: games"), std::string::npos) << fields.output;
    // Plain substring matches: "libsdl2-ttf" also accepts a package name that goes on with a
    // version suffix.
    for (const char* library : {"libsdl2-2.0-0", "libsdl2-ttf", "libopenal1", "libvorbisfile3"})
        EXPECT_NE(fields.output.find(library), std::string::npos) << library << "\n"
                                                                  << fields.output;

    const fs::path root = scratch / "root";
    // Extraction alone runs no maintainer scripts and leaves the system's package database
    // untouched.
    auto unpacked = RunCommand("dpkg -x " + quoted(deb) + " " + quoted(root) + " 2>&1");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    const fs::path game = root / "usr/bin/lanefall";
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/applications/" LANEFALL_APP_ID ".desktop"));
    auto r = runInstalled(game, "--headless --frames 60 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    auto version = runInstalled(game, "--version");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the name and version.
    EXPECT_EQ(version.output.rfind(std::string("Lanefall ") + LANEFALL_VERSION, 0), 0u)
        << version.output;
    expectBotGame(game);
    fs::remove_all(kScratch);
}

}  // namespace
