// Heap allocations of a long game in play: the perfect bot plays Standard through the levels,
// and once the game is warm (its second song under way) a run of frames is counted, the song
// changes within it included. Counts the main thread only (the transform job runner's workers
// are not the frame's). With glibc and no sanitizer every malloc, calloc and realloc counts
// (operator new's among them); otherwise operator new alone.
//
//   bench_alloc [--frames N] [--hold-clips] [--trace [DEPTH]]
//
// --hold-clips keeps every song's clip alive, so the clip loader serves songs from its cache
// and the count leaves out song decoding. --trace prints the call stack of every counted
// allocation, grouped, most frequent first (the binary exports its symbols for this). Either
// way the allocations made inside the clip loader are counted apart too.
#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "support/AllocationCounter.hpp"
#include "support/CountingNew.inc"
#include "support/DrivenGame.hpp"

namespace {

using namespace lanefall;
using testing::AllocationScope;
using testing::DrivenGame;

using Stack = std::vector<void*>;
// Stacks are kept in room made beforehand, so that keeping one allocates nothing and the
// counts stay the game's own; they are grouped once the run is over.
struct Sample {
    std::array<void*, 64> frames;
    int count;
};
thread_local std::vector<Sample>* traces = nullptr;
thread_local int traceDepth = 12;
thread_local std::size_t untraced = 0;

void record(std::size_t) {
    if (traces->size() == traces->capacity()) {
        ++untraced;
        return;
    }
    Sample& s = traces->emplace_back();
    s.count = backtrace(s.frames.data(), std::min(traceDepth + 2, 64));
}

std::map<Stack, std::size_t> grouped(const std::vector<Sample>& samples) {
    std::map<Stack, std::size_t> all;
    for (const Sample& s : samples) {
        // The hook and the counting operator are no news.
        int skip = std::min(s.count, 2);
        ++all[Stack(s.frames.begin() + skip, s.frames.begin() + s.count)];
    }
    return all;
}

}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
namespace {
thread_local bool measuring = false;
thread_local bool inMalloc = false;
thread_local std::size_t mallocs = 0;
void countMalloc() {
    if (!measuring || inMalloc) return;
    ++mallocs;
    if (traces == nullptr) return;
    inMalloc = true;
    record(0);
    inMalloc = false;
}
}  // namespace
extern "C" void* malloc(std::size_t size) {
    countMalloc();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    countMalloc();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    countMalloc();
    return __libc_realloc(p, size);
}
#define LANEFALL_COUNTS_MALLOC 1
#endif

namespace {

std::string symbolOf(void* address) {
    char** names = backtrace_symbols(&address, 1);
    std::string line = names != nullptr ? names[0] : "?";
    std::free(names);
    // "binary(mangled+0x12) [0x...]": demangle the name between '(' and '+'.
    auto open = line.find('(');
    auto plus = line.find('+', open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
        std::string mangled = line.substr(open + 1, plus - open - 1);
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        if (status == 0 && plain != nullptr) line = plain + line.substr(plus);
        std::free(plain);
    }
    return line;
}

void printTraces(const std::map<Stack, std::size_t>& all) {
    std::vector<std::pair<std::size_t, const Stack*>> sorted;
    for (const auto& [stack, n] : all) sorted.emplace_back(n, &stack);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, stack] : sorted) {
        std::printf("--- %zu allocations\n", n);
        for (void* frame : *stack) std::printf("    %s\n", symbolOf(frame).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 10000;
    bool holdClips = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--hold-clips") == 0) {
            holdClips = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') traceDepth = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--hold-clips] [--trace [DEPTH]]\n",
                         argv[0]);
            return 2;
        }
    }

    DrivenGame game(Bot::Style::Perfect);
    if (!game.RunUntilPlaying(5000)) {
        std::fprintf(stderr, "no game under way\n");
        return 1;
    }
    std::vector<platform::ClipRef> held;
    if (holdClips) held = game.HoldSongClips();
    // Warm: the first song change done and the second song past its start.
    while (DrivenGame::SongsAsked() < 2) {
        if (game.engine.FrameCount() > 20000 || DrivenGame::Playing() == nullptr) {
            std::fprintf(stderr, "the game ended before its second song\n");
            return 1;
        }
        game.engine.RunFrame();
    }
    for (int i = 0; i < 600; ++i) game.engine.RunFrame();

    // Every allocation's stack is kept (they are few), to tell the clip loader's apart.
    std::vector<Sample> samples;
    samples.reserve(20000);
    if (!trace) traceDepth = 48;
    traces = &samples;
    // backtrace loads its unwinder on its first call.
    record(0);
    samples.clear();
    AllocationScope::SetHook(record);
    const std::size_t songsBefore = DrivenGame::SongsAsked();
    std::size_t counted = 0;
    std::size_t newCount = 0;
    {
        AllocationScope scope;
#ifdef LANEFALL_COUNTS_MALLOC
        const std::size_t mallocsBefore = mallocs;
        // Traced once: through malloc, which every operator new goes to.
        AllocationScope::SetHook(nullptr);
        measuring = true;
#endif
        for (long i = 0; i < frames; ++i) game.engine.RunFrame();
#ifdef LANEFALL_COUNTS_MALLOC
        measuring = false;
        counted = mallocs - mallocsBefore;
#else
        counted = scope.Count();
#endif
        newCount = scope.Count();
    }
    AllocationScope::SetHook(nullptr);
    traces = nullptr;
    const bool playing = DrivenGame::Playing() != nullptr;
    const std::size_t songChanges = DrivenGame::SongsAsked() - songsBefore;

    const std::map<Stack, std::size_t> found = grouped(samples);
    if (trace) printTraces(found);
    if (untraced > 0) std::printf("stacks not kept (no room): %zu\n", untraced);
    std::size_t decoding = 0;
    for (const auto& [stack, n] : found)
        if (std::any_of(stack.begin(), stack.end(), [](void* frame) {
                return symbolOf(frame).find("ClipLibrary::") != std::string::npos;
            }))
            decoding += n;
    std::printf("frames: %ld\n", frames);
    std::printf("song changes: %zu\n", songChanges);
    std::printf("song clips held: %s\n", holdClips ? "yes" : "no");
#ifdef LANEFALL_COUNTS_MALLOC
    std::printf("allocations (malloc, calloc, realloc, operator new): %zu\n", counted);
#else
    std::printf("allocations (operator new): %zu\n", counted);
#endif
    std::printf("of which operator new: %zu\n", newCount);
    std::printf("of which in the clip loader (opening and decoding songs): %zu\n", decoding);
    std::printf("allocations per frame, the clip loader's left out: %.3f\n",
                frames > 0 ? static_cast<double>(counted - decoding) / static_cast<double>(frames)
                           : 0.0);
    std::printf("allocations per frame: %.3f\n",
                frames > 0 ? static_cast<double>(counted) / static_cast<double>(frames) : 0.0);
    if (!playing) {
        std::fprintf(stderr, "the game ended while measured\n");
        return 1;
    }
    return 0;
}
