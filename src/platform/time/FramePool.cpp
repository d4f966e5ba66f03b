#include "platform/time/FramePool.hpp"

#include <array>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block on a free list stays poisoned, so a use after free is still caught until reuse.
#define LANEFALL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define LANEFALL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define LANEFALL_POISON(p, n) ((void)(p), (void)(n))
#define LANEFALL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace lanefall::platform {

namespace {

constexpr std::size_t kClasses = FramePool::kLargest / FramePool::kGranule;
constexpr std::size_t kUnpooled = SIZE_MAX;

// Sits before every block: its class, and the next free block while it waits on a list. Its
// size keeps the block at the default new alignment.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) Header {
    std::size_t sizeClass;
    Header* next;
};

void* blockOf(Header* h) {
    return h + 1;
}
Header* headerOf(void* block) {
    return static_cast<Header*>(block) - 1;
}
std::size_t bytesOf(std::size_t sizeClass) {
    return (sizeClass + 1) * FramePool::kGranule;
}

Header* fromHeap(std::size_t bytes, std::size_t sizeClass) {
    auto* h = static_cast<Header*>(::operator new(sizeof(Header) + bytes));
    h->sizeClass = sizeClass;
    h->next = nullptr;
    return h;
}

struct Lists {
    std::array<Header*, kClasses> heads{};
    std::size_t cached = 0;
    std::size_t heapBlocks = 0;

    ~Lists();
};

// Trivially destructible, so it can still be read while the thread's other objects go.
thread_local bool listsGone = false;
thread_local Lists lists;

Lists::~Lists() {
    for (Header*& head : heads) {
        while (head != nullptr) {
            Header* h = head;
            LANEFALL_UNPOISON(blockOf(h), bytesOf(h->sizeClass));
            head = h->next;
            ::operator delete(h);
        }
    }
    cached = 0;
    listsGone = true;
}

}  // namespace

void* FramePool::Allocate(std::size_t size) {
    if (size == 0) size = 1;
    if (size > kLargest || listsGone) {
        if (!listsGone) ++lists.heapBlocks;
        return blockOf(fromHeap(size, kUnpooled));
    }
    const std::size_t sizeClass = (size - 1) / kGranule;
    Header*& head = lists.heads[sizeClass];
    if (head == nullptr) {
        // A dry list takes a batch: the first tween of a kind then stocks for the few that run
        // beside it later, at a level change mid-game.
        for (std::size_t i = 1; i < FramePool::kRefill; ++i) {
            Header* spare = fromHeap(bytesOf(sizeClass), sizeClass);
            LANEFALL_POISON(blockOf(spare), bytesOf(sizeClass));
            spare->next = head;
            head = spare;
            ++lists.cached;
        }
        lists.heapBlocks += FramePool::kRefill;
        return blockOf(fromHeap(bytesOf(sizeClass), sizeClass));
    }
    Header* h = head;
    head = h->next;
    h->next = nullptr;
    --lists.cached;
    LANEFALL_UNPOISON(blockOf(h), bytesOf(sizeClass));
    return blockOf(h);
}

void FramePool::Free(void* block) noexcept {
    if (block == nullptr) return;
    Header* h = headerOf(block);
    if (h->sizeClass == kUnpooled || listsGone) {
        ::operator delete(h);
        return;
    }
    LANEFALL_POISON(block, bytesOf(h->sizeClass));
    Header*& head = lists.heads[h->sizeClass];
    h->next = head;
    head = h;
    ++lists.cached;
}

std::size_t FramePool::CachedBlocks() {
    return listsGone ? 0 : lists.cached;
}

std::size_t FramePool::HeapBlocks() {
    return listsGone ? 0 : lists.heapBlocks;
}

}  // namespace lanefall::platform
