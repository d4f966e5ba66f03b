#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/Bot.hpp"
#include "app/DrivenBackend.hpp"
#include "app/GameComponents.hpp"
#include "app/ReplayDriver.hpp"
#include "app/SceneView.hpp"
#include "app/StartDriver.hpp"
#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/headless/MemorySettingsStore.hpp"

namespace lanefall::testing {

// The whole game scene on the headless backend and null audio, as the game itself starts it;
// with a bot, a start driver takes it from Home into a game of Standard and the bot plays it.
struct DrivenGame {
    explicit DrivenGame(std::optional<Bot::Style> bot,
                        std::filesystem::path assets = LANEFALL_ASSETS)
        : engine(backend, store, assets, 1) {
        engine.SetCalendar(calendar);
        RegisterGameComponents(engine.templates().Components());
        backend.Attach(engine);
        if (bot) {
            start.emplace(StartDriver::Goal{GameType::Standard, {}});
            player.emplace(*bot, 1);
            backend.AddDriver(*start);
            backend.AddDriver(*player);
        }
        engine.LoadScene(engine.assets().Load("scene"), (assets / "scene.json").string());
    }

    // The play screen with its game under way, or null.
    static PlayMenu* Playing() {
        auto* play = view::OpenMenu<PlayMenu>(MenuType::Play);
        return play != nullptr && play->IsActive && play->marker().canMove && !play->flow().gameOver
                   ? play
                   : nullptr;
    }
    // Runs frames until a game is under way; false when none is within the limit.
    bool RunUntilPlaying(std::uint64_t limit) {
        while (Playing() == nullptr) {
            if (engine.FrameCount() >= limit) return false;
            engine.RunFrame();
        }
        return true;
    }

    // Every song clip of the music channel, loaded now; while the references live, the clip
    // loader serves the songs from its cache and a song change decodes nothing.
    std::vector<platform::ClipRef> HoldSongClips() {
        std::vector<platform::ClipRef> held;
        AudioManager* audio = Manager::Aud();
        if (audio == nullptr) return held;
        auto songs = audio->AllMusics.find(AudioType::MBG);
        if (songs == audio->AllMusics.end()) return held;
        for (const auto& category : songs->second.MusicTarget)
            for (const auto& entry : category.second)
                held.push_back(engine.clips().Load(entry.second.Audio.Ref));
        return held;
    }
    // The songs the game under way has asked for so far.
    static std::size_t SongsAsked() {
        PlayMenu* play = Playing();
        return play != nullptr ? play->flow().getMusic.size() : 0;
    }

    platform::HeadlessBackend headless;
    platform::MemorySettingsStore store;
    DrivenBackend backend{headless};
    platform::FixedCalendar calendar{std::chrono::year{2026} / 3 / 14};
    std::optional<StartDriver> start;
    std::optional<Bot> player;
    platform::Engine engine;
};

}  // namespace lanefall::testing
