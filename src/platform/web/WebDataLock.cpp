// The data folder's lock in a browser. A page's file system is its own, so the settings store's
// flock of the data folder would always succeed; the lock that counts is the one the page takes
// across tabs before the game starts (lanefall-page.js). The web build links with
// --wrap=flock, so the store's flock comes here and finds the folder taken when another tab
// holds the data.
#include <emscripten.h>
#include <sys/file.h>

#include <cerrno>

// The page's JavaScript: clang-format would split its operators (!== into != =).
// clang-format off
EM_JS(int, lanefall_holds_data, (), {
    return typeof Module.lanefallData === 'undefined' || Module.lanefallData.owner ? 1 : 0;
});
// clang-format on

extern "C" int __real_flock(int fd, int operation);

extern "C" int __wrap_flock(int fd, int operation) {
    if ((operation & LOCK_UN) == 0 && lanefall_holds_data() == 0) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return __real_flock(fd, operation);
}
