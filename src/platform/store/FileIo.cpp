/*
 * Reads whole files under a size limit, and replaces files by writing a temporary one and renaming
 * it over the target. Most problems are returned as text, where empty means none. A ReplacingFile
 * is used in the order Open, Write, Commit; it remembers its first failure, so a failed Write also
 * makes Commit refuse. Its temp_ member names the file the destructor deletes, and Commit clears
 * it once the new file is in place.
 */
#include "platform/store/FileIo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace lanefall::platform {

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISREG(mode)) return "a file";
    return "something other than a file";
}

}  // namespace

std::string SizeText(std::size_t bytes) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    // Only exact multiples are shortened: 1048576 gives "1 MiB", 1572864 stays "1572864 bytes".
    // The first test keeps 0 from becoming "0 MiB".
    if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// The kind and size are taken from the open descriptor, not the path, so what is checked is what
// is read. Use `out` only when the result is Ok: a read error can leave the part read so far in
// it.
ReadStatus ReadRegularFile(const fs::path& path, std::size_t maxBytes, std::string& out,
                           std::string& why) {
    out.clear();
    // O_NONBLOCK makes opening a FIFO without a writer return at once, and O_NOCTTY stops a
    // terminal from becoming the process's controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Copied first, since the calls below may change errno.
        int err = errno;
        why = ErrnoText(err);
        if (err == ENOENT) {
            // A link to nothing is not a missing file: the player pointed it somewhere.
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                why = "is a link to a file that does not exist";
                return ReadStatus::Failed;
            }
            return ReadStatus::Missing;
        }
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = ErrnoText(errno);
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is " + KindOf(st.st_mode) + ", not a regular file";
        ::close(fd);
        return ReadStatus::Failed;
    }
    // A file of exactly maxBytes passes. This refuses a large one before any of it is read.
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        why = "is larger than " + SizeText(maxBytes);
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    std::array<char, 1 << 16> buf{};
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            // A signal arrived before any data did; the read is simply tried again.
            if (errno == EINTR) continue;
            why = ErrnoText(errno);
            ::close(fd);
            return ReadStatus::Failed;
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (out.size() > maxBytes) {
            why = "is larger than " + SizeText(maxBytes);
            ::close(fd);
            out.clear();
            return ReadStatus::TooLarge;
        }
    }
    ::close(fd);
    return ReadStatus::Ok;
}

// Opening is how read permission is tested; no content is read. `why` stays empty for a regular
// file.
std::string RegularFileProblem(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        struct stat st {};
        if (err == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return "is a link to a file that does not exist";
        return err == ENOENT ? "does not exist" : ErrnoText(err);
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = ErrnoText(errno);
    else if (!S_ISREG(st.st_mode))
        why = "is " + KindOf(st.st_mode) + ", not a regular file";
    ::close(fd);
    return why;
}

// Links are followed by hand, one hop at a time, so a final target that does not exist yet is
// still found. A relative link counts from its own folder: /a/cfg pointing to ../b/real gives
// /a/../b/real. A loop of links runs out of hops and returns a link, which ReplaceProblem then
// refuses.
fs::path ResolveWriteTarget(const fs::path& path) {
    fs::path at = path;
    // As many hops as the kernel itself follows.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        fs::path next = fs::read_symlink(at, ec);
        if (ec) return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

// Uses lstat because a rename replaces a link itself, not what it leads to.
std::string ReplaceProblem(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : ErrnoText(errno);
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) return "is a link";
    return "is " + KindOf(st.st_mode) + ", not a regular file";
}

int RenameNoReplace(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two errors can mean that the kernel or file system lacks the no-replace flag, so the
    // plain way below is tried. Any other error, EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // No atomic form on this file system: checking first is the best left.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    // A name still held here was never committed. With newFileOnly it is the target's own name, so
    // a part-written new file goes too.
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::fail(ReplaceStep step, int err) {
    // The first failure is the cause; a later one, such as a close error after a full disk, must
    // not hide it.
    if (failedStep_ != ReplaceStep::None) return;
    failedStep_ = step;
    failedErrno_ = err;
}

void ReplacingFile::reached(ReplaceStage stage) const {
    if (options_.stage) options_.stage(stage);
}

std::string ReplacingFile::Open(const fs::path& path, ReplaceOptions options) {
    options_ = std::move(options);
    if (options_.newFileOnly) {
        target_ = path;
        // Made at its name, so that the name is taken at once and never from another's file.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            const int err = errno;
            fail(ReplaceStep::Create, err);
            if (err == EEXIST) return target_.string() + " already exists; it is not replaced";
            return "cannot create " + target_.string() + " (" + ErrnoText(err) + ")";
        }
        // Set only after the file was created here, so the destructor cannot delete a file that
        // already had the name.
        temp_ = target_.string();
        return {};
    }
    target_ = ResolveWriteTarget(path);
    if (std::string problem = ReplaceProblem(target_); !problem.empty()) {
        fail(ReplaceStep::Target, 0);
        return target_.string() + " " + problem + "; it is not replaced";
    }
    fs::path folder = target_.parent_path();
    // A bare name such as "save.dat" has no parent path. The temporary file must share the
    // target's folder, since a rename cannot cross file systems.
    if (folder.empty()) folder = ".";
    // The file keeps its mode; a new one is readable by all.
    mode_t mode = 0644;
    // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
    if (struct stat st{}; ::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;
    temp_ = (folder / (target_.filename().string() + std::string(options_.tempInfix) + "XXXXXX"))
                .string();
    // Overwrites the six X's in temp_ with the characters chosen, so temp_ then holds the real
    // name.
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        // Nothing was created, so there is nothing for the destructor to delete.
        temp_.clear();
        fail(ReplaceStep::Create, err);
        return "cannot create a file in " + folder.string() + " (" + ErrnoText(err) + ")";
    }
    // mkostemp makes the file 0600, hence the change. A failure here still returns empty from
    // Open; Write then returns false and Commit reports it.
    if (::fchmod(fd_, mode) != 0) fail(ReplaceStep::Mode, errno);
    return {};
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (fd_ < 0 || failedStep_ != ReplaceStep::None) return false;
    // One call may take only part: if 60 of 100 bytes go, the loop goes on with the other 40.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in.
            fail(ReplaceStep::Write, n < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string ReplacingFile::Commit() {
    if (fd_ < 0) return "nothing to write";
    // Synced before the rename, so the target's name never leads to content that has not reached
    // the disk.
    if (failedStep_ == ReplaceStep::None && ::fsync(fd_) != 0) fail(ReplaceStep::Sync, errno);
    // Closed even after a failure. fd_ becomes -1 first, so the destructor does not close the
    // descriptor again.
    if (::close(std::exchange(fd_, -1)) != 0) fail(ReplaceStep::Close, errno);
    if (failedStep_ != ReplaceStep::None)
        return "cannot write " + target_.string() + " (" + ErrnoText(failedErrno_) + ")";
    reached(ReplaceStage::Synced);
    // With newFileOnly the file was created under its final name, so only the folder's sync
    // remains.
    if (!options_.newFileOnly) {
        // Checked again just before: something other than a file may have appeared meanwhile.
        if (std::string problem = ReplaceProblem(target_); !problem.empty()) {
            fail(ReplaceStep::Target, 0);
            return target_.string() + " " + problem + "; it is not replaced";
        }
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            const int err = errno;
            fail(ReplaceStep::Rename, err);
            return "cannot put " + target_.string() + " in place (" + ErrnoText(err) + ")";
        }
    }
    // From here the destructor must leave the file alone; with newFileOnly this name is the target
    // itself.
    temp_.clear();
    placed_ = true;
    reached(ReplaceStage::Renamed);
    return syncFolder();
}

std::string ReplacingFile::syncFolder() {
    // The rename is only durable once the folder's entry is on disk.
    fs::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        fail(ReplaceStep::OpenFolder, errno);
    } else {
        // Some file systems cannot sync a folder (EINVAL); nothing more can be done there.
        const int err = ::fsync(dirFd) == 0 ? 0 : errno;
        ::close(dirFd);
        if (err != 0 && err != EINVAL) fail(ReplaceStep::SyncFolder, err);
    }
    // Commit gets here only with no failure recorded, so one found now belongs to the folder.
    if (failedStep_ != ReplaceStep::None)
        return target_.string() + " is in place, but its folder could not be synced (" +
               ErrnoText(failedErrno_) + ")";
    reached(ReplaceStage::FolderSynced);
    return {};
}

std::string ReplaceFileWith(const fs::path& path, std::string_view text, ReplaceOptions options) {
    ReplacingFile file;
    if (std::string problem = file.Open(path, std::move(options)); !problem.empty()) return problem;
    // The result can be ignored because Commit reports the failure Write recorded.
    file.Write(text);
    return file.Commit();
}

// For /data/saves/new where only /data exists, the two missing parts are passed over and /data is
// judged.
std::string FolderProblem(const fs::path& dir) {
    // Walk up to the first part that exists: that one must be a folder.
    for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) return at.string() + ": " + ErrnoText(errno);
            // The root is its own parent, so the walk would never end there. A relative path ends
            // by becoming empty.
            if (at == at.parent_path()) break;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // lstat saw the link itself; this refills st with what it leads to, which the folder
            // check below then judges.
            if (::stat(at.c_str(), &st) != 0)
                return at.string() + " is a link to " + fs::read_symlink(at).string() +
                       ", which does not exist";
        }
        if (!S_ISDIR(st.st_mode))
            return at.string() + " is " + KindOf(st.st_mode) + ", not a folder";
        return {};
    }
    return {};
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // As a signed char, a UTF-8 byte of 0x80 or more would be negative and count as a control
        // character. Unsigned, it passes through unchanged, while a newline becomes \x0A.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", u);
            out += hex.data();
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace lanefall::platform
