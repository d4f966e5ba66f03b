// The game in a web page (or under node): the options from the page's query string (node:
// its command line), the canvas backend in a browser, the headless one under node or with
// --headless. Frames run from the browser's frame callback; the run is on the heap because
// the callback outlives main's frame.
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/GameSession.hpp"
#include "app/Options.hpp"
#include "app/QueryArguments.hpp"
#include "app/SceneView.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/draw/Text.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/store/FileSettingsStore.hpp"
#include "platform/web/WebAudioDevice.hpp"
#include "platform/web/WebBackend.hpp"

// The page's JavaScript: clang-format would split its operators (!== into != =).
// clang-format off
EM_JS(int, lanefall_in_browser, (), { return typeof window !== 'undefined' ? 1 : 0; });
EM_JS(void, lanefall_publish_report, (const char* json), {
    if (typeof window !== 'undefined') window.lanefallReport = JSON.parse(UTF8ToString(json));
});
// The page's query string: its length in bytes, then the bytes and a NUL into `at`.
EM_JS(int, lanefall_page_query_size, (), { return lengthBytesUTF8(window.location.search); });
EM_JS(void, lanefall_page_query, (char* at, int size),
      { stringToUTF8(window.location.search, at, size); });
EM_JS(void, lanefall_run_over, (int code), {
    if (typeof window !== 'undefined') window.lanefallExitCode = code;
});
// clang-format on

namespace lanefall {

namespace {

// Where the browser keeps the player's data: IndexedDB, mounted there by the page.
constexpr const char* kBrowserDataDir = "/data";

class WebGame {
  public:
    explicit WebGame(Options options)
        : options_(std::move(options)),
          browser_(lanefall_in_browser() != 0),
          console_(std::make_shared<platform::ConsoleSink>(
              options_.report && *options_.report == "-", options_.verbose)) {
        startupLog_.AddSink(console_);
    }

    // The exit code when the run stops before its first frame, else none.
    std::optional<int> Open() {
        if (!options_.dataDir && browser_) options_.dataDir = kBrowserDataDir;
        // In a browser the folder is locked across tabs: a second tab finds it taken.
        settings_.emplace(options_.dataDir ? *options_.dataDir : platform::DefaultDataDir(),
                          startupLog_, platform::FileSettingsStore::Clock{},
                          browser_ ? platform::FileSettingsStore::Locking::Folder
                                   : platform::FileSettingsStore::Locking::None);
        if (settings_->FolderInUse())
            // The Home menu says it too.
            startupLog_.Error(
                "Progress cannot be saved: the game is open in another tab; this "
                "one keeps its records in memory");
        if (!options_.headless && !browser_) {
            startupLog_.Info(
                "No window: no page to draw on (running under node); running without one.");
            options_.headless = true;
        }
        if (auto outcome = platform::ScriptedAdService::Parse(options_.ads))
            headless_.ScriptedAds().SetOutcome(*outcome);
        if (!options_.headless) {
            page_.emplace();
            if (!options_.mute) {
                std::string why;
                std::unique_ptr<platform::AudioDevice> sound = platform::WebAudioDevice::Open(why);
                if (!sound)
                    startupLog_.Error("No sound: " + why + "; playing on the null audio device.");
                page_->SetAudioDevice(std::move(sound));
            }
        }
        platform::Backend& device = page_ ? static_cast<platform::Backend&>(*page_)
                                          : static_cast<platform::Backend&>(headless_);
        int code = 0;
        auto attach = [this](platform::Engine& engine) {
            if (page_) page_->HouseAds().Attach(engine.scene());
        };
        run_ = GameSession::Open(options_, device, *settings_, console_, startupLog_, attach, code);
        if (!run_) return code;
        return std::nullopt;
    }

    // One frame; false once the run is over.
    bool Frame() {
        bool more = run_->Frame();
        if (browser_) publish();
        return more;
    }

    int Finish() {
        int code = run_->Finish();
        if (browser_) {
            publish(true);
            lanefall_run_over(code);
        }
        return code;
    }

    bool Browser() const { return browser_; }

  private:
    // The report as it stands, on the page, whenever a hit lands, a game ends or the run does.
    void publish(bool always = false) {
        const GameReport& report = run_->report();
        std::size_t ended = 0, hits = 0;
        for (const GameReport::Game& game : report.Games()) {
            if (!game.end.empty()) ++ended;
            hits += game.hits.size();
        }
        // Whether the play screen is paused, and its count before going on (the page's tests
        // read it; the desktop's see the window).
        std::string pause;
        if (auto* screen = view::OpenMenu<PlayMenu>(MenuType::Play);
            screen && screen->pauseLoss().paused)
            pause =
                screen->pauseLoss().countdownFrames > 0 && screen->pauseLoss().PauseCount != nullptr
                    ? screen->pauseLoss().PauseCount->text
                    : "panel";
        if (!always && ended == ended_ && hits == hits_ && report.FinishedGames() == finished_ &&
            pause == pause_)
            return;
        ended_ = ended;
        hits_ = hits;
        finished_ = report.FinishedGames();
        pause_ = pause;
        platform::Json json = report.ToJson();
        json["frames"] = run_->engine().FrameCount();
        json["pause"] = pause;
        lanefall_publish_report(json.dump().c_str());
    }

    Options options_;
    bool browser_;
    std::shared_ptr<platform::ConsoleSink> console_;
    platform::Log startupLog_;
    std::optional<platform::FileSettingsStore> settings_;
    platform::HeadlessBackend headless_;
    std::optional<platform::WebBackend> page_;
    std::unique_ptr<GameSession> run_;
    std::size_t ended_ = 0, hits_ = 0, finished_ = 0;
    std::string pause_;
};

void frame(void* arg) {
    auto* game = static_cast<WebGame*>(arg);
    if (game->Frame()) return;
    emscripten_cancel_main_loop();
    game->Finish();
}

}  // namespace

}  // namespace lanefall

int main(int argc, char** argv) {
    // In a page the options come from its query string; under node, from its command line.
    std::vector<std::string> query;
    std::vector<const char*> args(argv, argv + argc);
    if (lanefall_in_browser() != 0) {
        std::string text(static_cast<std::size_t>(lanefall_page_query_size()) + 1, '\0');
        lanefall_page_query(text.data(), static_cast<int>(text.size()));
        text.resize(text.size() - 1);
        query = lanefall::QueryArguments(text);
        args.resize(1);
        for (const std::string& a : query) args.push_back(a.c_str());
    }
    lanefall::ParseResult parsed =
        lanefall::ParseCommandLine(static_cast<int>(args.size()), args.data());
    if (!parsed.options) return parsed.exitCode;
    auto* game = new lanefall::WebGame(*parsed.options);
    if (std::optional<int> code = game->Open()) {
        delete game;
        return *code;
    }
    if (!game->Browser()) {
        // Under node nothing paces frames: they run back to back.
        while (game->Frame()) {
        }
        int code = game->Finish();
        delete game;
        return code;
    }
    emscripten_set_main_loop_arg(lanefall::frame, game, 0, 1);
    return 0;
}
