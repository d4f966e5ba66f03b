/*
 * Checks the order in which a scene's elements are drawn and the life of a particle burst. Objects
 * are instantiated from inline JSON in a TestEngine; DrawList::Build then gathers their visible
 * elements, and the result is compared as short "name:kind" strings. Bursts start on Play and move
 * on as the engine runs frames, so the tests choose frame counts that land on either side of a
 * burst's duration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/DrawList.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

// Indexed by the numeric value of an item's kind, so the names must stay in the order of that
// enumeration, and a new kind needs an entry here.
const char* kKinds[] = {"image", "slider", "text", "particles"};

std::vector<std::string> order(const DrawList& list) {
    std::vector<std::string> out;
    for (const DrawList::Item& item : list.Items())
        out.push_back(item.element->gameObject().Name() + ":" +
                      kKinds[static_cast<int>(item.kind)]);
    return out;
}

TEST(DrawList, CanvasesBySortOrderThenHierarchyPreOrder) {
    testing::TestEngine t;
    GameObject& root = t.engine.templates().Instantiate(Json::parse(R"({
      "name": "Root", "children": [
        { "name": "Top", "canvas": { "sortOrder": 5 },
          "children": [{ "name": "TopBack", "image": {}, "text": { "value": "x" } }] },
        { "name": "Low", "canvas": { "sortOrder": 2 }, "children": [
          { "name": "A", "rect": { "pos": [100, 0] }, "scale": [2, 2, 1], "image": {}, "children": [
            { "name": "A1", "rect": { "pos": [10, 10], "size": [20, 30] }, "image": {},
              "slider": {} },
            { "name": "Hidden", "active": false, "image": {},
              "children": [{ "name": "UnderHidden", "image": {} }] },
            { "name": "Off", "image": { "enabled": false }, "text": { "value": "shown" } },
            { "name": "Nested", "canvas": { "sortOrder": 9 }, "image": {},
              "children": [{ "name": "N1", "image": {} }] },
            { "name": "Burst", "particles": { "duration": 0.5 } },
            { "name": "A2", "image": {} } ] },
          { "name": "B", "image": {} } ] },
        { "name": "Tie", "canvas": { "sortOrder": 2 }, "image": {} }
      ] })"),
                                                        nullptr, "draw.json");
    DrawList list;
    list.Build(t.engine.scene());
    // Low and Tie share sort order 2 and keep their hierarchy order, then come Top at 5 and Nested
    // at 9, which leaves its parent's group. Hidden takes its child out with it, Off loses only
    // its disabled image, and Burst is absent because it is not playing.
    EXPECT_EQ(order(list),
              (std::vector<std::string>{"A:image", "A1:image", "A1:slider", "Off:text", "A2:image",
                                        "B:image", "Tie:image", "TopBack:image", "TopBack:text",
                                        "Nested:image", "N1:image"}));
    const DrawList::Item& a1 = list.Items()[1];
    // The scale of A doubles both the offset and the size of its child: 100 + 2 * 10 = 120 across,
    // 2 * 10 = 20 down the other axis, and 20 by 30 becomes 40 by 60.
    EXPECT_EQ(a1.centre, (Vector2{120, 20}));
    EXPECT_EQ(a1.size, (Vector2{40, 60}));

    // A switched-off nested canvas is part of its parent's; a playing burst is drawn.
    root.transform().Find("Low/A/Nested")->gameObject().GetComponent<Canvas>()->enabled = false;
    auto* burst = root.transform().Find("Low/A/Burst")->gameObject().GetComponent<ParticleEffect>();
    burst->Play();
    list.Build(t.engine.scene());
    // With its canvas off, Nested falls back to its place among its siblings, between Off and
    // Burst, and its sort order of 9 no longer counts.
    EXPECT_EQ(order(list),
              (std::vector<std::string>{"A:image", "A1:image", "A1:slider", "Off:text",
                                        "Nested:image", "N1:image", "Burst:particles", "A2:image",
                                        "B:image", "Tie:image", "TopBack:image", "TopBack:text"}));

    // Once the burst is over it leaves the list.
    t.Frames(40, 1.0f / 64);
    list.Build(t.engine.scene());
    // 40 frames of 1/64 s make 0.625 s, past the burst's 0.5 s. One of the twelve items goes;
    // Nested is still drawn within Low.
    EXPECT_EQ(list.Items().size(), 11u);
}

TEST(ParticleEffect, BurstFliesOutAndFades) {
    testing::TestEngine t;
    GameObject& o = t.engine.templates().Instantiate(
        Json::parse(R"({ "name": "Hit", "particles": { "color": [0, 1, 0, 0.8], "duration": 1,
                          "count": 8, "size": 10, "speed": 300 } })"),
        nullptr, "hit.json");
    auto& effect = *o.GetComponent<ParticleEffect>();
    EXPECT_FALSE(effect.isPlaying());
    effect.Play();
    ASSERT_TRUE(effect.isPlaying());
    ParticleEffect::Particle first = effect.GetParticle(0);
    EXPECT_EQ(first.offset, (Vector2{0, 0}));
    EXPECT_FLOAT_EQ(first.color.a, 0.8f);

    // A step of 1/64 is exact in binary, so 32 of them make exactly 0.5 s, and the starting alpha
    // of 0.8 must have faded to 0.4.
    t.Frames(32, 1.0f / 64);  // half the duration
    std::vector<Vector2> at;
    for (int i = 0; i < effect.count; ++i) {
        ParticleEffect::Particle p = effect.GetParticle(i);
        EXPECT_NEAR(p.color.a, 0.4f, 1e-4f);
        EXPECT_EQ(p.color.g, 1);
        EXPECT_GT(std::hypot(p.offset.x, p.offset.y), 50);
        for (Vector2 other : at) EXPECT_NE(p.offset, other);
        at.push_back(p.offset);
    }
    // 65 frames in all come to just over 1 s, the whole duration.
    t.Frames(33, 1.0f / 64);
    EXPECT_FALSE(effect.isPlaying());
}

TEST(ParticleEffect, BadNodeValuesFailTheTemplate) {
    testing::TestEngine t;
    for (const char* node : {R"({ "name": "P", "particles": { "duration": 0 } })",
                             R"({ "name": "P", "particles": { "count": -1 } })",
                             R"({ "name": "P", "particles": { "colour": [1, 0, 0] } })",
                             R"({ "name": "P", "particles": { "color": "red" } })"}) {
        // Each node is well-formed JSON, so the parse succeeds and the error has to come from
        // Instantiate: a zero duration, a negative count, an unknown key and a colour of the wrong
        // type.
        EXPECT_THROW(t.engine.templates().Instantiate(Json::parse(node), nullptr, "p.json"),
                     TemplateError)
            << node;
    }
}

}  // namespace
}  // namespace lanefall::platform
