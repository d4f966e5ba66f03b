// Times every write of a WAV file as it is written, from outside the program writing it: the
// reference a sync measurement compares the game with, which the game's own clocks cannot
// bend.
//
//   wav_watch <file.wav> <out.txt>
//
// Waits for the file to appear, then writes one line per write it sees, "<steady s> <bytes>"
// (the steady clock as the game's sync log reads it, and the file's size after the write),
// until the writer closes the file or the watch is stopped (SIGTERM, SIGINT). Run it on a core
// of its own so it reads each write as it happens.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.wav> <out.txt>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string folder = path.find('/') == std::string::npos
                                   ? std::string(".")
                                   : path.substr(0, path.rfind('/') + 1);
    struct sigaction action {};
    action.sa_handler = [](int) { stop = 1; };
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) {
        std::fprintf(stderr, "wav_watch: inotify: %s\n", std::strerror(errno));
        return 1;
    }
    // The folder first, so that a file created between the check and the watch is not missed.
    if (inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
        std::fprintf(stderr, "wav_watch: %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    int file = -1;
    auto open = [&] {
        if (file >= 0) return;
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file >= 0) inotify_add_watch(watch, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    };
    open();
    std::vector<std::pair<double, long long>> writes;
    writes.reserve(1 << 16);
    alignas(inotify_event) char events[4096];
    bool closed = false;
    while (!stop && !closed) {
        const ssize_t got = read(watch, events, sizeof events);
        const double at = now();
        if (got <= 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool modified = false;
        for (ssize_t i = 0; i < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + i);
            if ((e->mask & IN_CREATE) != 0) open();
            if ((e->mask & IN_MODIFY) != 0) modified = true;
            if ((e->mask & IN_CLOSE_WRITE) != 0) closed = true;
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
        struct stat st {};
        if (modified && file >= 0 && fstat(file, &st) == 0 &&
            (writes.empty() || st.st_size != writes.back().second))
            writes.emplace_back(at, static_cast<long long>(st.st_size));
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "wav_watch: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    for (auto [at, size] : writes) std::fprintf(out, "%.6f %lld\n", at, size);
    return std::fclose(out) == 0 ? 0 : 1;
}
