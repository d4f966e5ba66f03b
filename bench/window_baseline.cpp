// The window with nothing in it: the SDL window, renderer and engine the game uses, an empty
// scene drawn for a number of frames. What the game's own memory is measured against.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Engine.hpp"
#include "platform/headless/MemorySettingsStore.hpp"
#include "platform/sdl/SdlBackend.hpp"

int main(int argc, char** argv) {
    using namespace lanefall::platform;
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    std::string why;
    WindowOptions look;
    look.font = DefaultFontPath();
    std::unique_ptr<SdlBackend> window = SdlBackend::Open(look, why);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", why.c_str());
        return 1;
    }
    MemorySettingsStore store;
    Engine engine(*window, store, LANEFALL_ASSETS);
    for (int i = 0; i < frames && !window->QuitRequested(); ++i) engine.RunFrame();
    return 0;
}
