#include <gtest/gtest.h>

#include <vector>

#include "platform/time/Cancellation.hpp"
#include "platform/time/FramePool.hpp"
#include "platform/time/Routine.hpp"
#include "platform/time/Task.hpp"
#include "support/TestEngine.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace lanefall::platform {
namespace {

// Sizes no other test of this program asks for, so each starts on a dry list.
constexpr std::size_t kOdd = FramePool::kLargest - 40;

TEST(FramePool, FreedBlocksServeTheirClassAgainAndBigBlocksBypassIt) {
    void* first = FramePool::Allocate(kOdd);
    const std::size_t heap = FramePool::HeapBlocks();
    FramePool::Free(first);
    // Same class (sizes round up to the granule), so the same block and no heap.
    void* again = FramePool::Allocate(kOdd - 7);
    EXPECT_EQ(again, first);
    // Another class does not take it.
    void* other = FramePool::Allocate(kOdd - 2 * FramePool::kGranule);
    EXPECT_NE(other, first);
    FramePool::Free(other);
    FramePool::Free(again);
    EXPECT_EQ(FramePool::HeapBlocks(), heap + FramePool::kRefill) << "one batch for the other";

    // Above the largest class each block is the heap's.
    for (int i = 0; i < 3; ++i) FramePool::Free(FramePool::Allocate(FramePool::kLargest + 1));
    EXPECT_EQ(FramePool::HeapBlocks(), heap + FramePool::kRefill + 3);
}

TEST(FramePool, ADryClassTakesABatchThatCoversTheBlocksBesideTheFirst) {
    constexpr std::size_t size = kOdd - 4 * FramePool::kGranule;
    const std::size_t heap = FramePool::HeapBlocks();
    std::vector<void*> live;
    for (std::size_t i = 0; i < FramePool::kRefill; ++i) live.push_back(FramePool::Allocate(size));
    EXPECT_EQ(FramePool::HeapBlocks(), heap + FramePool::kRefill);
    live.push_back(FramePool::Allocate(size));
    EXPECT_EQ(FramePool::HeapBlocks(), heap + 2 * FramePool::kRefill);
    for (void* block : live) FramePool::Free(block);
    // Every block is back: as many again cost nothing.
    for (void*& block : live) block = FramePool::Allocate(size);
    EXPECT_EQ(FramePool::HeapBlocks(), heap + 2 * FramePool::kRefill);
    for (void* block : live) FramePool::Free(block);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(FramePool, AFreedBlockStaysPoisonedUntilHandedOutAgain) {
    void* block = FramePool::Allocate(kOdd - 8 * FramePool::kGranule);
    EXPECT_FALSE(__asan_address_is_poisoned(block));
    FramePool::Free(block);
    EXPECT_TRUE(__asan_address_is_poisoned(block)) << "a use after free must still be caught";
    void* again = FramePool::Allocate(kOdd - 8 * FramePool::kGranule);
    ASSERT_EQ(again, block);
    EXPECT_FALSE(__asan_address_is_poisoned(again));
    FramePool::Free(again);
}
#endif

Routine oneFrame(bool& ended) {
    co_await NextFrame{};
    ended = true;
}

Task<> oneDelay(Scheduler& scheduler, CancellationToken token, bool& ended) {
    co_await Delay(scheduler, 10, std::move(token));
    ended = true;
}

// Routine and task frames (and the task's and the source's states) come from the pool and go
// back to it when they end; the heap is not asked again however many come and go.
TEST(FramePool, RoutineAndTaskFramesComeFromThePoolAndGoBack) {
    testing::TestEngine t;
    struct Host : Component {};
    auto& host = t.engine.scene().CreateObject("Host").AddComponent<Host>();
    bool ended = false;
    const auto cycle = [&] {
        ended = false;
        host.StartRoutine(oneFrame(ended));
        CancellationSource source;
        Task<> task = oneDelay(t.engine.scheduler(), source.Token(), ended);
        const std::size_t live = FramePool::CachedBlocks();
        t.Frames(2, 1.0f / 60);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(task.IsCompleted());
        return live;
    };
    cycle();
    const std::size_t heap = FramePool::HeapBlocks();
    const std::size_t idle = FramePool::CachedBlocks();
    for (int i = 0; i < 50; ++i) {
        // Two frames in flight, a task state and a cancellation state held by the callers.
        EXPECT_EQ(cycle(), idle - 4);
    }
    EXPECT_EQ(FramePool::HeapBlocks(), heap);
}

}  // namespace
}  // namespace lanefall::platform
