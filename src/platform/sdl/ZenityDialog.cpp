/*
 * Asks for a file by running zenity as a child process and reading the path it prints through a
 * pipe. Start cancels an earlier question, spawns the child and keeps the pipe's read end; Poll,
 * called repeatedly, gathers the output and, once that has closed, reaps the child. Both Poll and
 * Cancel end in finish, which fills the shared FileAnswer and lets go of it. An empty path in an
 * answered FileAnswer means nothing was chosen.
 */
#include "platform/sdl/ZenityDialog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

extern char** environ;

namespace lanefall::platform {

namespace {

// A path is short; anything much longer is not an answer.
constexpr std::size_t kMostPrinted = 64 * 1024;

// The parent's environment, with dconf's warnings kept off the terminal.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    bool gsettings = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        gsettings = gsettings || entry.starts_with("GSETTINGS_BACKEND=");
        env.emplace_back(entry);
    }
    // A backend already set in the parent's environment wins; this one is added only when there is
    // none.
    if (!gsettings) env.emplace_back("GSETTINGS_BACKEND=memory");
    return env;
}

// The pointers reach into the strings themselves, so the vector must outlive the spawn call and
// stay unchanged until then. The closing null is how posix_spawn finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::filesystem::path ZenityDialog::Find() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (!dirs.empty()) {
        std::size_t end = dirs.find(':');
        std::string_view dir = dirs.substr(0, end);
        dirs = end == std::string_view::npos ? std::string_view{} : dirs.substr(end + 1);
        // Empty PATH entries are skipped, so the current directory is not searched through them.
        if (dir.empty()) continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / "zenity";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::vector<std::string> ZenityDialog::Arguments(const FileQuestion& question) {
    std::vector<std::string> args{"--file-selection", "--title=" + question.title};
    if (!question.extension.empty()) {
        // One pattern per extension, in both cases: players' files say MP3 as often as mp3.
        std::string filter = "--file-filter=";
        std::istringstream words(question.extension);
        for (std::string ext; words >> ext;) {
            std::string upper = ext;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            filter += "*." + ext + " ";
            if (upper != ext) filter += "*." + upper + " ";
        }
        // Drops the space after the last pattern: "mp3 ogg" becomes "*.mp3 *.MP3 *.ogg *.OGG".
        filter.pop_back();
        args.push_back(filter);
    }
    // A trailing slash opens the folder itself rather than selecting it.
    if (!question.startFolder.empty())
        args.push_back("--filename=" + (std::filesystem::path(question.startFolder) / "").string());
    return args;
}

bool ZenityDialog::Start(const FileQuestion& question, std::shared_ptr<FileAnswer> answer) {
    // An earlier question is answered with an empty path before its child and pipe are replaced.
    Cancel();
    std::array<int, 2> pipeEnds{-1, -1};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return false;

    std::vector<std::string> argv{program_.string()};
    for (std::string& a : Arguments(question)) argv.push_back(std::move(a));
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 does not carry the close-on-exec flag, so the child keeps only its
    // standard output. The parent closes its own write end after spawning, or the read end would
    // never report the end of output.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int failed = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argvPointers.data(),
                               envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (failed != 0) {
        ::close(pipeEnds[0]);
        // The new answer stays untouched here; the caller learns of the failure only from the
        // return value.
        return false;
    }
    ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    child_ = pid;
    output_ = pipeEnds[0];
    printed_.clear();
    answer_ = std::move(answer);
    return true;
}

void ZenityDialog::Poll(int waitMs) {
    if (child_ <= 0) return;
    if (output_ >= 0) {
        pollfd ready{output_, POLLIN, 0};
        ::poll(&ready, 1, waitMs);
        std::array<char, 4096> buffer{};
        for (;;) {
            ssize_t n = ::read(output_, buffer.data(), buffer.size());
            if (n > 0) {
                // Output past the limit is still read but thrown away, so the child cannot stall
                // on a full pipe. The size is checked before appending, so the text may end up to
                // 4095 bytes above the limit.
                if (printed_.size() < kMostPrinted)
                    printed_.append(buffer.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Nothing more to read for now, but the pipe is open: output_ stays set and a later
            // Poll goes on from here.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            ::close(output_);  // the end of its output, or a pipe that failed
            output_ = -1;
            break;
        }
    }
    if (output_ >= 0) return;
    // Its output has closed: it is ending. Only a caller willing to wait blocks for it.
    int status = 0;
    // With WNOHANG a child still running gives 0, which matches neither branch below, so the next
    // Poll asks again.
    pid_t done = ::waitpid(child_, &status, waitMs > 0 ? 0 : WNOHANG);
    if (done == child_) {
        child_ = -1;
        finish(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else if (done < 0 && errno != EINTR) {
        child_ = -1;  // not our child any more: nothing to wait for
        finish(false);
    }
}

void ZenityDialog::finish(bool exitedWell) {
    std::string path;
    if (exitedWell && printed_.size() < kMostPrinted) {
        // Only the first line counts; without a newline, find gives npos and the whole text is
        // taken.
        path = printed_.substr(0, printed_.find('\n'));
        if (!path.empty() && path.back() == '\r') path.pop_back();
    }
    printed_.clear();
    if (answer_) {
        answer_->path = std::move(path);
        // Set after the path, so whoever sees answered set on the same thread finds the path in
        // place. Dropping the pointer next makes a later finish do nothing to this answer.
        answer_->answered = true;
        answer_.reset();
    }
}

void ZenityDialog::Cancel() {
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    if (child_ > 0) {
        // A dialog window has nothing to save: it is ended at once and reaped.
        ::kill(child_, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait, so it is repeated until the child is reaped and leaves
        // no zombie.
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
    printed_.clear();
    finish(false);
}

}  // namespace lanefall::platform
