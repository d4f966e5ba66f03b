#pragma once

#include <string>
#include <vector>

namespace lanefall::testing {

// Sees every fsync this test program makes while it lives: the path of each file or folder
// synced, in order. The calls still reach the kernel.
class FsyncSpy {
  public:
    FsyncSpy();
    ~FsyncSpy();
    FsyncSpy(const FsyncSpy&) = delete;
    FsyncSpy& operator=(const FsyncSpy&) = delete;

    std::vector<std::string> Paths() const;
    // Whether a path synced so far starts with `prefix`.
    bool Synced(const std::string& prefix) const;
};

}  // namespace lanefall::testing
