#pragma once

#include <cstddef>

namespace lanefall::testing {

// Counts global allocations made on this thread while a scope is armed. A test program that
// uses it includes "support/CountingNew.inc" in exactly one of its files.
class AllocationScope {
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    std::size_t Count() const;

    // Called with the size of every counted allocation (the hook's own allocations are not
    // counted); null removes it. For finding where allocations come from.
    using Hook = void (*)(std::size_t size);
    static void SetHook(Hook hook);

  private:
    std::size_t start_;
};

}  // namespace lanefall::testing
