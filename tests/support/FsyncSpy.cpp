#include "support/FsyncSpy.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <string>

namespace {

std::mutex spyLock;
bool spying = false;
std::vector<std::string>* synced = nullptr;

}  // namespace

// Every fsync of the program's own code comes here first: the test program defines it, so the
// libraries linked into it call this one.
extern "C" int fsync(int fd) {
    {
        std::lock_guard<std::mutex> hold(spyLock);
        if (spying && synced != nullptr) {
            std::array<char, 4096> path{};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), path.data(), path.size() - 1);
            synced->emplace_back(path.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace lanefall::testing {

FsyncSpy::FsyncSpy() {
    std::lock_guard<std::mutex> hold(spyLock);
    synced = new std::vector<std::string>();
    spying = true;
}

FsyncSpy::~FsyncSpy() {
    std::lock_guard<std::mutex> hold(spyLock);
    spying = false;
    delete synced;
    synced = nullptr;
}

std::vector<std::string> FsyncSpy::Paths() const {
    std::lock_guard<std::mutex> hold(spyLock);
    return *synced;
}

bool FsyncSpy::Synced(const std::string& prefix) const {
    for (const std::string& path : Paths())
        if (path.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace lanefall::testing
