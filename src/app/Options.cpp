/*
 * Turns the command line into an Options value, or into an exit code when the program should stop.
 * ParseCommandLine registers the options group by group, lets CLI11 parse and check them one at a
 * time, then checks combinations and copies the raw texts over. Some options are bound straight to
 * Options, while those that need converting or an "absent" state pass through Given first. The
 * groups must be added in their present order, because later ones look up earlier options by name
 * to exclude them. The copying step relies on the checks having passed, and dereferences or splits
 * values without testing them again.
 */
#include "app/Options.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/Version.hpp"
#include "midi/DelayFile.hpp"
#include "platform/time/Calendar.hpp"

namespace lanefall {

namespace {

// A whole number written with digits only: no sign, no space, nothing that wraps around.
template <typename T>
std::optional<T> digitsOnly(std::string_view text) {
    T value{};
    // from_chars takes a leading minus for signed types, so the first character is checked here:
    // "-5" is refused for an int as well.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: `ec` catches a number too big for T, and `end` catches trailing
    // characters, as in "12a".
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "540x960" as a width and a height, each from 64 to 16384 pixels.
std::optional<std::pair<int, int>> windowSize(const std::string& text) {
    // The split is at the first x, so "540x960x2" leaves "960x2" for the height, which digitsOnly
    // refuses. An empty text has no x and gives none, which takeRunGiven relies on when --window
    // is absent.
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    auto w = digitsOnly<int>(std::string_view(text).substr(0, x));
    auto h = digitsOnly<int>(std::string_view(text).substr(x + 1));
    if (!w || !h || *w < 64 || *h < 64 || *w > 16384 || *h > 16384) return std::nullopt;
    return std::pair{*w, *h};
}

// The lambda keeps the pointer and not a copy of the text, so `what` must outlive the validator,
// as a string literal does. As in the other checks here, an empty result accepts the value and any
// other text is the error message.
CLI::Validator notEmpty(const char* what) {
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            return text.empty() ? std::string("wants ") + what + ", not an empty text" : "";
        },
        "PATH");
}

// Zero has to be refused because Given uses it for "not given": a `--frames 0` let through would
// be ignored without a word. The upper end is 2 to the power of 40.
CLI::Validator atLeastOne(const char* what) {
    return CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40)
        .description(std::string("a whole number of ") + what + ", at least 1");
}

// takeRunGiven dereferences the result of the same digitsOnly call on the same text, so this check
// must not become looser than that call. 18446744073709551616, one above the largest seed,
// overflows and is refused.
CLI::Validator seedCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return digitsOnly<std::uint64_t>(text)
                       ? ""
                       : "--seed wants a whole number from 0 to 18446744073709551615";
        },
        "N");
}

CLI::Validator dateCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return platform::ParseDate(text) ? std::string()
                                             : "--today wants a real date as YYYY-MM-DD";
        },
        "YYYY-MM-DD");
}

CLI::Validator windowCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return windowSize(text) ? ""
                                    : "expected WIDTHxHEIGHT in pixels, such as 540x960, "
                                      "each from 64 to 16384";
        },
        "WxH");
}

// Wants text on both sides of the first slash, so "Standard/" and "/Daybreak" are refused. Further
// slashes belong to the name: "Standard/a/b" is the song "a/b". Whether the mode or the song
// exists is not looked at here.
CLI::Validator songCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            auto slash = text.find('/');
            return slash != std::string::npos && slash > 0 && slash + 1 < text.size()
                       ? ""
                       : "expected MODE/NAME, such as Standard/Daybreak";
        },
        "MODE/NAME");
}

std::string practiceSpeedProblem(const std::string& text) {
    int speed = 0;
    const char* end = text.data() + text.size();
    // Any text not read to its end counts as speed 0, which the range below refuses, so "75x"
    // fails. A number too big for an int is read to its end but leaves `speed` at its initial 0,
    // and fails the same way.
    if (std::from_chars(text.data(), end, speed).ptr != end) speed = 0;
    return speed >= 50 && speed <= 100 && speed % 5 == 0 ? "" : "expected 50, 55, ... or 100";
}

CLI::Validator stallCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return stallAt(text) ? "" : "expected FRAME:MS, such as 1200:400";
        },
        "FRAME:MS");
}

// What the command line gives as text or counts, checked together and copied into the options
// only once the whole line has parsed.
struct Given {
    // An empty text or a zero count means that the option was not given. The take functions test
    // for that, so an option that must not be dropped silently needs a check that refuses the
    // empty or zero value.
    std::string dataDir, assetDir, seed, today, window, font, screenshot;
    std::string start, song, bot, record, replay, report, analyse, syncLog;
    std::uint64_t frames = 0, games = 0;
    bool menusByTaps = false;
};

// Options are added in the order --help lists them.

// Where the run reads and writes, how long it lasts, its seed, its date, its advertisements.
void addRunOptions(CLI::App& app, Options& o, Given& g) {
    // Added in the first group because --fullscreen and --realtime look it up by name later;
    // get_option throws for a name that is not registered yet.
    app.add_flag("--headless", o.headless,
                 "Run without a window: virtual clock at 60 frames per second, no sound");
    app.add_option("--data-dir", g.dataDir,
                   "Folder of the settings and records (default: $XDG_DATA_HOME/lanefall)")
        ->check(notEmpty("a folder"));
    app.add_option("--assets", g.assetDir,
                   "Folder of the game's assets (default: the installed one, else "
                   "$LANEFALL_ASSETS, else the source tree's)");
    app.add_option("--frames", g.frames, "Stop after this many frames")
        ->check(atLeastOne("frames"));
    app.add_option("--seed", g.seed, "Seed of every random draw")->check(seedCheck());
    app.add_option("--today", g.today, "Take this day (YYYY-MM-DD) for today's date")
        ->check(dateCheck());
    // Bound straight to the options, so the default set there stays when the option is not given.
    app.add_option("--ads", o.ads,
                   "What a headless advertisement does: finish, skip, fail or offline")
        ->check(CLI::IsMember({"finish", "skip", "fail", "offline"}));
}

// The window and what is taken of it.
void addScreenOptions(CLI::App& app, Options& o, Given& g) {
    app.add_option(
           "--window", g.window,
           "Window size in pixels, WIDTHxHEIGHT (default: 540x960, or less to fit the display; "
           "540x960 for a headless screenshot)")
        ->check(windowCheck());
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 switches)")
        ->excludes(app.get_option("--headless"));
    app.add_option("--font", g.font, "Font file for text (default: DejaVu Sans)")
        ->check(CLI::ExistingFile);
    app.add_flag("--mute", o.mute, "No sound");
    app.add_flag("--verbose", o.verbose, "Also the log's debug lines (start-up steps, levels)");
    auto* shot = app.add_option("--screenshot", g.screenshot,
                                "Write the frame given by --screenshot-frame to this PNG file, "
                                "then stop (works with --headless)");
    auto* shotFrame =
        app.add_option("--screenshot-frame", o.screenshotFrame, "The frame --screenshot writes")
            ->check(atLeastOne("frames"));
    // `needs` works in one direction, so the pair takes two calls: neither a file without a frame
    // nor a frame without a file is accepted.
    shot->needs(shotFrame);
    shotFrame->needs(shot);
}

// The games the run starts by itself: which mode or song, at what speed, by whom.
void addGameOptions(CLI::App& app, Options& o, Given& g) {
    auto* startOpt = app.add_option("--start", g.start,
                                    "Go from the start to a game of this mode as a player would: "
                                    "Standard, GodMode or Infini")
                         ->check(CLI::IsMember({"Standard", "GodMode", "Infini"}));
    auto* songOpt = app.add_option("--song", g.song,
                                   "Go from the start to a game on one song of a mode's song "
                                   "list, MODE/NAME (for example Standard/Daybreak)")
                        ->check(songCheck());
    startOpt->excludes(songOpt);
    // The options that depend on this one form a chain: --play-on needs --practice, which needs
    // --song, so --play-on cannot come without a song either.
    auto* practice = app.add_option("--practice", o.practice,
                                    "With --song: a practice game at this speed in percent (50 "
                                    "to 100 in steps of 5) that keeps no record")
                         ->check(practiceSpeedProblem)
                         ->needs(songOpt);
    app.add_flag("--play-on", o.playOn, "With --practice: a miss does not end the game")
        ->needs(practice);
    app.add_flag("--no-fail", o.noFail,
                 "With --song: misses are counted and the song goes on; no record is kept")
        ->needs(songOpt);
    auto* botOpt = app.add_option("--bot", g.bot,
                                  "Play by itself: perfect (every hit on its beat) or sloppy "
                                  "(aims badly and loses); a Standard game unless --start or "
                                  "--song says otherwise")
                       ->check(CLI::IsMember({"perfect", "sloppy"}));
    // Stored as given and turned round in takeGameGiven, where it becomes `botStartsGame`.
    app.add_flag("--menus-by-taps", g.menusByTaps,
                 "With --bot: leave the menus to the player; the bot plays each game they start")
        ->needs(botOpt);
    app.add_flag("--taps", o.taps,
                 "With --bot: play by presses on the lanes alone, as on a touch screen, no keys")
        ->needs(botOpt);
    app.add_option("--games", g.games,
                   "Stop after this many finished games, pressing Replay between them")
        ->check(atLeastOne("games"));
}

// Input recorded and played back, and what is written of the games.
void addRecordOptions(CLI::App& app, Given& g) {
    app.add_option("--record", g.record, "Write every input event with its frame to this file")
        ->check(notEmpty("a file name"));
    // A replay supplies the input itself, so whatever would play or walk the menus by itself is
    // excluded. The lookups need addGameOptions to have run before. --record is not excluded, so
    // both may be given together.
    app.add_option("--replay", g.replay,
                   "Play the input recorded by --record instead of live input")
        ->check(CLI::ExistingFile)
        ->excludes(app.get_option("--start"))
        ->excludes(app.get_option("--song"))
        ->excludes(app.get_option("--bot"));
    // "-" passes this check as an ordinary text and reaches the options unchanged.
    app.add_option("--report", g.report,
                   "At exit, write what happened in each game as JSON to this file "
                   "(- for standard output)")
        ->check(notEmpty("a file name"));
}

// Runs that do something else than play: importing a song, listening to one, measuring.
void addToolOptions(CLI::App& app, Options& o, Given& g) {
    // One or two values land in the vector in the order typed: the song first, then the beat file
    // if there is one.
    app.add_option("--import", o.import,
                   "Import a song of your own at start-up, as the import menu does: the song "
                   "(MP3, OGG, FLAC, WAV...) and its beat file (.mid or .mid.txt); without a "
                   "beat file the game listens for the beats")
        ->expected(1, 2)
        ->type_name("SONG [BEATS]")
        // Both would walk the menus at once.
        ->excludes(app.get_option("--start"))
        ->excludes(app.get_option("--song"));
    auto* analyseOpt =
        app.add_option("--analyse", g.analyse,
                       "Listen to a song file without playing it and write its tempo, beats and "
                       "Easy, Normal and Hard maps as JSON to --report")
            ->type_name("FILE")
            ->check(notEmpty("a file name"));
    // Each name must already be registered, --import just above and the others in earlier groups.
    // A misspelt name would throw while the options are being set up, outside the try block in
    // ParseCommandLine.
    for (const char* other : {"--import", "--start", "--song", "--replay", "--bot"})
        analyseOpt->excludes(app.get_option(other));
    // For measuring what a player sees against what they hear.
    app.add_flag("--realtime", o.realtime,
                 "Run without a window on the real clock and the sound card")
        ->excludes(app.get_option("--headless"));
    app.add_option("--sync-log", g.syncLog,
                   "Write each frame's clocks and each obstacle's arrival to this file");
    // The values stay as text in the options. The check has run stallAt on them, so calling
    // stallAt on them again gives a value.
    app.add_option("--stall", o.stall,
                   "Freeze the game for MS milliseconds before frame FRAME (repeatable)")
        ->type_name("FRAME:MS")
        ->check(stallCheck());
}

// Headless frames run as fast as they can: a run nothing ends would spin a core for ever.
bool somethingEnds(const Given& g) {
    return g.frames != 0 || g.games != 0 || !g.bot.empty() || !g.replay.empty() ||
           !g.start.empty() || !g.song.empty() || !g.screenshot.empty();
}

// What no single option's check can see; throws as a refused option does.
void checkTogether(const Options& o, const Given& g) {
    // The last frame itself is allowed: with `--frames 100`, screenshot frame 100 passes and 101
    // is refused. Without --screenshot the frame stays 0, so the test cannot fail then.
    if (g.frames > 0 && o.screenshotFrame > g.frames)
        throw CLI::ValidationError("--screenshot-frame",
                                   "frame " + std::to_string(o.screenshotFrame) +
                                       " comes after the last frame (--frames " +
                                       std::to_string(g.frames) + ")");
    // Said here, before a window opens for a file the import would refuse.
    if (o.import.size() == 2 && BeatFileKindOf(o.import[1]) == BeatFileKind::Other)
        throw CLI::ValidationError(
            "--import", "the beat file " + o.import[1] + " ends neither in .mid nor in .txt");
    if (o.headless && !somethingEnds(g))
        throw CLI::ValidationError("--headless",
                                   "a run without a window needs something that ends it: "
                                   "--frames, --games, --bot, --replay, --start, --song or "
                                   "--screenshot");
}

// Call it only after the parse has succeeded. Options not given leave the defaults in place, so an
// unset optional still means "not given" to the code that reads the options.
void takeRunGiven(Options& o, const Given& g) {
    if (!g.dataDir.empty()) o.dataDir = g.dataDir;
    if (!g.syncLog.empty()) o.syncLog = g.syncLog;
    if (!g.seed.empty()) o.seed = *digitsOnly<std::uint64_t>(g.seed);
    if (!g.today.empty()) o.today = platform::ParseDate(g.today);
    if (!g.assetDir.empty()) o.assetDir = g.assetDir;
    if (g.frames > 0) o.frames = g.frames;
    // Without --window this is none, and both sizes keep the 0 that stands for a size chosen
    // later.
    if (auto size = windowSize(g.window)) {
        o.windowWidth = size->first;
        o.windowHeight = size->second;
    }
    if (!g.font.empty()) o.font = g.font;
    if (!g.screenshot.empty()) o.screenshot = g.screenshot;
}

void takeGameGiven(Options& o, const Given& g) {
    if (!g.start.empty()) o.start = GameTypeFromName(g.start);
    if (!g.song.empty()) {
        // songCheck has made sure of the slash. In "Standard/Daybreak" it is at index 8, so the
        // mode is the first 8 characters and the name starts at index 9.
        o.songMode = g.song.substr(0, g.song.find('/'));
        o.songName = g.song.substr(g.song.find('/') + 1);
    }
    if (!g.bot.empty()) o.bot = g.bot;
    o.botStartsGame = !g.menusByTaps;
    if (g.games > 0) o.games = g.games;
    if (!g.record.empty()) o.record = g.record;
    if (!g.replay.empty()) o.replay = g.replay;
    if (!g.report.empty()) o.report = g.report;
    if (!g.analyse.empty()) o.analyse = g.analyse;
}

}  // namespace

// Serves as the check of --stall and as the reader of its values, so both follow the same rules:
// the frame counts from 1, and the freeze lasts from 1 to 60000 milliseconds.
std::optional<std::pair<std::uint64_t, int>> stallAt(std::string_view text) {
    unsigned long long frame = 0;
    int ms = 0;
    char colon = 0, rest = 0;
    // sscanf needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    // The last %c is there to catch leftovers: "1200:400" fills three fields and passes, while
    // "1200:400x" fills four and is refused. %c skips no spaces, so the colon must follow the
    // frame directly.
    if (std::sscanf(copy.c_str(), "%llu%c%d%c", &frame, &colon, &ms, &rest) != 3 || colon != ':')
        return std::nullopt;
    if (frame == 0 || ms <= 0 || ms > 60000) return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(frame), ms};
}

ParseResult ParseCommandLine(int argc, const char* const* argv) {
    const std::string version = "Lanefall " + VersionText();
    CLI::App app{version + "\nSlide between lanes and hit every obstacle on its beat."};
    app.set_version_flag("--version", version, "Print the version and stop");
    // The options added below hold references into these two, so both must stay in place until the
    // parse is over.
    Options o;
    Given g;
    addRunOptions(app, o, g);
    addScreenOptions(app, o, g);
    addGameOptions(app, o, g);
    addRecordOptions(app, g);
    addToolOptions(app, o, g);
    try {
        app.parse(argc, argv);
        // Inside the try block so that a refused combination is printed and turned into an exit
        // code just like a refused option.
        checkTogether(o, g);
    } catch (const CLI::ParseError& e) {
        // A bad argument is a usage error, exit code 2, whichever check refused it.
        const int code = app.exit(e);
        // --help and --version also arrive here as exceptions, with code 0. CLI11's various
        // nonzero codes all become 2, and whatever was already written to `o` is dropped.
        return {std::nullopt, code == 0 ? 0 : 2};
    }
    takeRunGiven(o, g);
    takeGameGiven(o, g);
    return {o, 0};
}

}  // namespace lanefall
