#pragma once

#include <cstddef>
#include <new>

namespace lanefall::platform {

// A recycling allocator for the small blocks that come and go every frame: coroutine frames of
// routines and tasks, task and cancellation states. Freed blocks go on a free list of their size
// class and are handed out again, so once a game has run a while these cost no heap allocation.
// Each thread has its own lists (the game uses them on the main thread only); a block may be
// freed on another thread than the one that took it. Blocks above the largest class go straight
// to the heap.
class FramePool {
  public:
    static void* Allocate(std::size_t size);
    static void Free(void* block) noexcept;

    // Sizes of the classes, and the largest pooled block.
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kLargest = 2048;
    // Blocks taken from the heap at once when a class has none waiting.
    static constexpr std::size_t kRefill = 16;

    // Blocks waiting on this thread's free lists, and the blocks taken from the heap so far
    // (pooled or not); for tests.
    static std::size_t CachedBlocks();
    static std::size_t HeapBlocks();
};

// A standard allocator over the frame pool, for std::allocate_shared.
template <typename T>
struct FramePoolAllocator {
    using value_type = T;
    FramePoolAllocator() = default;
    template <typename U>
    FramePoolAllocator(const FramePoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(FramePool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { FramePool::Free(p); }

    template <typename U>
    friend bool operator==(const FramePoolAllocator&, const FramePoolAllocator<U>&) noexcept {
        return true;
    }
};

// Coroutine promises derive from this so that their frames come from the frame pool.
struct FramePooled {
    static void* operator new(std::size_t size) { return FramePool::Allocate(size); }
    static void operator delete(void* frame) noexcept { FramePool::Free(frame); }
};

}  // namespace lanefall::platform
