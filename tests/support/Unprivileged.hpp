#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>

namespace lanefall::testing {

// Permissions mean nothing to root, and CI runs as root: a test of what a player may not read
// or write runs its body as the unprivileged user `nobody` in a forked process, the paths it
// needs handed over to that user first. Run by anyone else, it runs as that user. Returns the
// body's exit code (0 when every check passed), or 100 + signal when it died, 90 + n when the
// n-th path could not be handed over, 99 when the user could not be dropped to.
inline int RunUnprivileged(const std::function<int()>& body,
                           std::initializer_list<std::filesystem::path> owned = {}) {
    constexpr uid_t kNobody = 65534;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            int n = 0;
            for (const std::filesystem::path& path : owned) {
                ++n;
                if (::chown(path.c_str(), kNobody, kNobody) != 0) ::_exit(90 + n);
            }
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

}  // namespace lanefall::testing
