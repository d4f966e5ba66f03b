/*
 * Pins down when a cached value is shared and when it is made anew, using a running count as the
 * value.
 */
#include <gtest/gtest.h>

#include "platform/audio/ClipCache.hpp"

namespace lanefall::platform {
namespace {

AudioClip Clip() {
    return AudioClip("beep", 1, 8000, {1, 2, 3});
}

TEST(ClipCache, MakesOncePerLiveClipAndAgainOnceLetGo) {
    ClipCache<int> cache;
    AudioClip a = Clip();
    AudioClip b = Clip();
    int made = 0;
    auto make = [&](const AudioClip&) { return std::make_shared<int>(++made); };

    auto first = cache.Get(a, make);
    EXPECT_EQ(cache.Get(a, make), first);
    auto other = cache.Get(b, make);
    EXPECT_NE(other, first);
    EXPECT_EQ(made, 2);

    first.reset();
    // No caller holds the first value now, so a third make runs: the cache alone does not keep it
    // alive.
    EXPECT_EQ(*cache.Get(a, make), 3);
}

}  // namespace
}  // namespace lanefall::platform
