/*
 * Lays a grid of hidden tiles over the parent's area, shows them in random batches, runs the
 * callback, pauses and hides them again in random batches. Configure checks and stores the tile
 * templates, IniTrans measures the area and lists the tile sizes that fit it, and SpawnTransition
 * places the tiles. From there waitBeforeDisplay takes over and later starts waitBeforeRemove.
 * Hidden tiles collect in garbageObj, which takeTile empties before it creates new ones.
 */
#include "ui/Transition.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

using platform::GameObject;
using platform::Image;

void Transition::Configure(const platform::ComponentConfig& config) {
    for (auto it = config.Values().begin(); it != config.Values().end(); ++it)
        if (it.key() != "ThisObj" && it.key() != "removeTotal")
            config.Fail("unknown field '" + it.key() + "'");
    config.Read("removeTotal", removeTotal);
    if (!config.Has("ThisObj")) config.Fail("field 'ThisObj': at least one tile template");
    const platform::Json& tiles = config.Values()["ThisObj"];
    if (!tiles.is_array() || tiles.empty())
        config.Fail("field 'ThisObj': at least one tile template");
    // Both lists are rebuilt together and stay in step: takeTile uses one index for the template
    // and for its source name.
    ThisObj.clear();
    tileSources.clear();
    for (const platform::Json& tile : tiles) {
        platform::Json node;
        // The size is read before the push, so inline tiles are numbered by their position from 0,
        // refs counted too.
        tileSources.push_back(tile.is_string()
                                  ? tile.get<std::string>() + ".json"
                                  : "tile template " + std::to_string(tileSources.size()) +
                                        " of '" + gameObject().Name() + "'");
        if (tile.is_string()) {
            try {
                // Refs are resolved while the component is configured, so a failing load is
                // reported against the field and not in the middle of a transition.
                node = config.engine().assets().Load(tile.get<std::string>());
            } catch (const std::exception& e) {
                config.Fail(std::string("field 'ThisObj': ") + e.what());
            }
        } else {
            node = tile;
        }
        if (!node.is_object() || !node.contains("image"))
            config.Fail("field 'ThisObj': a tile template is a node with an image");
        ThisObj.push_back(std::move(node));
    }
}

void Transition::OnCreate() {
    garbageObj.clear();
    IniTrans();
}

void Transition::IniTrans() {
    platform::Transform* parent = transform().parent();
    // Remembered so that SpawnTransition can tell when the area has changed size. Without a parent
    // the area is zero and no tile fits.
    currentCanvas = parent != nullptr ? parent->sizeDelta : platform::Vector2{};
    transform().sizeDelta = currentCanvas;
    // Fractions are cut off; stockWidth holds the width and stockRight the height, both as whole
    // units for the divisor test.
    stockWidth = static_cast<std::int32_t>(transform().sizeDelta.x);
    stockRight = static_cast<std::int32_t>(transform().sizeDelta.y);
    allModulo.clear();
    // Zero is divisible by every size, so an empty area has to leave before the loop.
    if (stockWidth <= 0 || stockRight <= 0) return;
    // For 1920 x 1080 only 120 divides both sides, giving 16 x 9 tiles.
    for (std::int32_t t = 100; t <= 250; ++t)
        if (stockWidth % t == 0 && stockRight % t == 0) allModulo.push_back(t);
}

GameObject& Transition::takeTile() {
    if (garbageObj.empty()) {
        // The result is used as an index, so Range must exclude its upper bound.
        auto pick =
            static_cast<std::size_t>(engine().random().Range(0, static_cast<int>(ThisObj.size())));
        return engine().templates().Instantiate(ThisObj[pick], &transform(), tileSources[pick]);
    }
    // A spare tile is reused whatever template it came from; the random pick applies only to new
    // tiles.
    GameObject* tile = garbageObj.back();
    tile->SetActive(true);
    garbageObj.pop_back();
    return *tile;
}

void Transition::SpawnTransition(std::function<void()> thisAction) {
    platform::Log& log = engine().log();
    if (!gameObject().activeInHierarchy()) {
        log.Error("Transition: its object is inactive; the menu opens at once");
        thisAction();
        return;
    }
    platform::Transform* parent = transform().parent();
    // The area is measured again only when the parent's size differs from the one last seen.
    if (parent != nullptr && parent->sizeDelta != currentCanvas) {
        allModulo.clear();
        IniTrans();
    }

    std::int32_t s = 0;
    if (allModulo.empty())
        s = std::min(stockWidth, stockRight) / 10;
    else
        s = allModulo[static_cast<std::size_t>(
            engine().random().Range(0, static_cast<int>(allModulo.size())))];
    auto w = static_cast<float>(s);
    auto h = static_cast<float>(s);
    bool extraColumn = false;
    bool extraRow = false;
    auto fw = static_cast<float>(stockWidth);
    auto fh = static_cast<float>(stockRight);
    if (s > 0 && (std::fmod(fw, w) != 0 || std::fmod(fh, h) != 0)) {
        // Reached when the tile size does not divide both sides. In a 1370 x 770 area no common
        // size exists, so s is 77; the width becomes about 137, which makes 10 columns, and rows
        // become 10 plus the extra one.
        float c = w / (fh / fw);
        if (stockWidth < stockRight) {
            h = c;
            extraColumn = true;
        } else {
            w = c;
            extraRow = true;
        }
    }
    auto tileW = static_cast<std::int32_t>(w);
    auto tileH = static_cast<std::int32_t>(h);
    // Checked before the divisions below, which would otherwise divide by zero.
    if (tileW <= 0 || tileH <= 0) {
        log.Error("Transition: nothing to cover in an area of " + std::to_string(stockWidth) +
                  " x " + std::to_string(stockRight) + "; the menu opens at once");
        thisAction();
        return;
    }
    std::int32_t columns = stockWidth / tileW + (extraColumn ? 1 : 0);
    std::int32_t rows = stockRight / tileH + (extraRow ? 1 : 0);
    std::int32_t count = columns * rows;

    const std::vector<platform::Color>* palette =
        Manager::UI() != nullptr ? &Manager::UI()->MenuColor : nullptr;
    // The grid starts at the top-left corner, measured from the integer halves of the area.
    const std::int32_t halfW = stockWidth / 2;
    const std::int32_t halfH = stockRight / 2;
    const auto halfWidth = static_cast<float>(halfW);
    const auto halfHeight = static_cast<float>(halfH);
    std::vector<GameObject*> allObj;
    std::vector<Image*> allImage;
    allObj.reserve(static_cast<std::size_t>(count));
    allImage.reserve(static_cast<std::size_t>(count));
    try {
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t k = 0; k < columns; ++k) {
                GameObject& tile = takeTile();
                // Listed before the image check, so that the catch block also hides a tile that
                // fails it.
                allObj.push_back(&tile);
                auto* image = tile.GetComponent<Image>();
                if (image == nullptr) throw platform::TemplateError("a tile has no image");
                if (palette != nullptr && !palette->empty())
                    image->color = (*palette)[static_cast<std::size_t>(
                        engine().random().Range(0, static_cast<int>(palette->size())))];
                // Tiles start invisible and waitBeforeDisplay switches them on. A reused tile
                // still has its image enabled from the last run, so this is needed for it too.
                image->enabled = false;
                platform::Transform& t = tile.transform();
                t.sizeDelta = {w, h};
                // Positions are tile centres, with y going up: in a 1920 x 1080 area with tiles of
                // 120 the first sits at (-900, 480).
                t.localPosition = {w * static_cast<float>(k) + w / 2 - halfWidth,
                                   halfHeight - h / 2 - h * static_cast<float>(r), 0};
                allImage.push_back(image);
            }
        }
    } catch (const std::exception& e) {
        log.Error(std::string("Transition: ") + e.what() + "; the menu opens at once");
        // The tiles gathered so far are hidden and kept as spares before the callback runs, so
        // none is left over the menu.
        for (GameObject* tile : allObj) {
            tile->SetActive(false);
            garbageObj.push_back(tile);
        }
        thisAction();
        return;
    }

    // Tiles per batch: 144 tiles with a removeTotal of 10 give 14, hence ten full batches and a
    // last one of 4. The max avoids a division by zero before removeTotal is checked.
    std::int32_t b = count / std::max(removeTotal, 1);
    if (removeTotal < 1 || b < 1) {
        // A batch of 0 would never show a tile nor reach the callback.
        log.Error("Transition: removeTotal " + std::to_string(removeTotal) +
                  " gives no tile per batch for " + std::to_string(count) +
                  " tiles; showing one tile per batch");
        b = 1;
    }
    StartRoutine(
        waitBeforeDisplay(std::move(allImage), std::move(allObj), b, std::move(thisAction)));
}

// The lists and the callback are taken by value because the routine goes on after SpawnTransition
// has returned, when references to its locals would dangle.
platform::Routine Transition::waitBeforeDisplay(std::vector<Image*> allImage,
                                                std::vector<GameObject*> allObj, int removeByFrame,
                                                std::function<void()> thisAction) {
    platform::FixedStep thisTime;
    auto remaining = static_cast<std::int32_t>(allObj.size());
    while (remaining > 0) {
        for (int i = 0; i < removeByFrame; ++i) {
            // Ends a short last batch: with 4 tiles left, the fifth pass takes remaining to -1,
            // which stops both loops.
            if (--remaining < 0) break;
            // Picked images are erased, so each tile is shown once and the list still holds at
            // least one entry here.
            auto pick = static_cast<std::size_t>(
                engine().random().Range(0, static_cast<int>(allImage.size())));
            allImage[pick]->enabled = true;
            allImage.erase(allImage.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        co_await thisTime;
    }
    // The wait after the last batch comes first, so the full cover stands for a step before the
    // callback changes what is below.
    thisAction();
    co_await waitSec;
    StartRoutine(waitBeforeRemove(std::move(allObj), thisTime, removeByFrame));
}

platform::Routine Transition::waitBeforeRemove(std::vector<GameObject*> allObj,
                                               platform::FixedStep thisTime, int removeByFrame) {
    auto remaining = static_cast<std::int32_t>(allObj.size());
    while (remaining > 0) {
        for (int i = 0; i < removeByFrame; ++i) {
            if (--remaining < 0) break;
            auto pick = static_cast<std::size_t>(
                engine().random().Range(0, static_cast<int>(allObj.size())));
            GameObject* tile = allObj[pick];
            // Each tile joins the spares as it is hidden, so a transition started meanwhile can
            // take it without touching those still listed here.
            garbageObj.push_back(tile);
            tile->SetActive(false);
            allObj.erase(allObj.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        co_await thisTime;
    }
}

}  // namespace lanefall
