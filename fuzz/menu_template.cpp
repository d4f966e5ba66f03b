// The menu-template loader: any file is a menu or one TemplateError (or AssetError) naming the
// file, and a failed build leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/GameComponents.hpp"
#include "platform/Engine.hpp"
#include "platform/base/Json.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/headless/MemorySettingsStore.hpp"
#include "platform/scene/Assets.hpp"
#include "platform/scene/Templates.hpp"

namespace {

// Members are built in the order declared and destroyed in reverse, so the backend and store
// handed to the engine's constructor exist before it and outlast it.
struct World {
    World() : engine(backend, store, LANEFALL_ASSETS, 1) {
        lanefall::RegisterGameComponents(engine.templates().Components());
    }
    lanefall::platform::HeadlessBackend backend;
    lanefall::platform::MemorySettingsStore store;
    lanefall::platform::Engine engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lanefall::platform;
    // Built on the first input and kept for the rest, so whatever one input leaves in the scene is
    // still there for the next.
    static World world;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // As the asset reader takes it.
    if (JsonNestingDepth(text) > Assets::kMaxAssetDepth) return 0;
    Json node;
    try {
        node = Json::parse(text);
    } catch (const Json::exception&) {
        return 0;
    }
    // Compared with itself after a refusal rather than with zero, as the shared scene need not be
    // empty.
    const std::size_t before = world.engine.scene().ObjectCount();
    try {
        GameObject& root = world.engine.templates().Instantiate(node, nullptr, "fuzz.json");
        world.engine.scene().Destroy(root);
    } catch (const TemplateError& e) {
        // rfind from position 0 matches only at the start, so the message must open with the name
        // given to Instantiate.
        if (std::string_view(e.what()).rfind("fuzz.json", 0) != 0) std::abort();
        if (world.engine.scene().ObjectCount() != before) std::abort();
    }
    // Runs after a refused menu as well as after a built and destroyed one.
    world.engine.RunFrame();
    return 0;
}
