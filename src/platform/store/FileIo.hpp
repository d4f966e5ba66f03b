#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lanefall::platform {

enum class ReadStatus { Ok, Missing, Failed, TooLarge };

// Reads a whole file the game was pointed at. Links are followed; what they lead to must be a
// regular file of at most `maxBytes` bytes. It is opened without blocking, so a FIFO or a device
// in its place is refused at once instead of hanging or filling memory. `why` says what is
// wrong when the result is not Ok ("is a FIFO, not a regular file", "is larger than 1 MiB").
ReadStatus ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                           std::string& out, std::string& why);

// Empty when `path` (links followed) is a regular file this process can open for reading;
// otherwise what is wrong, as ReadRegularFile says it. For files read by a library, not whole.
std::string RegularFileProblem(const std::filesystem::path& path);

// Where a write to `path` belongs: the final target when `path` is a symbolic link (so the link
// stays a link), `path` itself otherwise.
std::filesystem::path ResolveWriteTarget(const std::filesystem::path& path);

// Empty when a rename may put a new file at `path` (nothing is there, or a regular file);
// otherwise what is there, which is never replaced ("is a folder", "is a device").
std::string ReplaceProblem(const std::filesystem::path& path);

// 0 on success, else errno; EEXIST when `to` is taken, which is never overwritten.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// What a ReplacingFile was doing when it failed, for callers that word it their own way.
enum class ReplaceStep {
    None,
    Target,
    Create,
    Mode,
    Write,
    Sync,
    Close,
    Rename,
    OpenFolder,
    SyncFolder
};
// Points of a commit at which a test can stop the writer dead.
enum class ReplaceStage { Synced, Renamed, FolderSynced };

struct ReplaceOptions {
    // Between the target's name and the six random characters of the temporary file's name.
    std::string_view tempInfix = ".partial-";
    // A new file made at exactly `path` (0644 under the umask); a name already taken, a link
    // too, is never replaced. A failed write removes it, but a crash can leave it part
    // written: for files nothing relies on until they are whole, such as a copy kept aside or
    // a file in a folder that is itself put in place whole.
    bool newFileOnly = false;
    std::function<void(ReplaceStage)> stage;
};

// A file put in place whole: written to a temporary file beside the target (the final target
// of a link, so the link stays a link), synced, renamed over it and the folder synced by
// Commit. A reader never sees it half written, a crash leaves the old file or the new one, and
// only a regular file is ever replaced; a replaced file keeps its mode. Dropped uncommitted,
// the temporary file goes.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Empty when the temporary file is made; otherwise what is wrong.
    std::string Open(const std::filesystem::path& path, ReplaceOptions options = {});
    bool IsOpen() const { return fd_ >= 0; }
    // False from the first write that fails on.
    bool Write(std::string_view bytes);
    // Empty when the file is in place; otherwise what went wrong. The target is untouched
    // unless only the folder's sync failed (ReplaceStep::OpenFolder or SyncFolder).
    std::string Commit();

    // The first failure: what was being done, and its errno (0 when it is no system error,
    // such as a folder in the target's place).
    ReplaceStep FailedStep() const { return failedStep_; }
    int FailedErrno() const { return failedErrno_; }
    const std::filesystem::path& Target() const { return target_; }
    // The new file took its name (its folder's sync may still have failed).
    bool InPlace() const { return placed_; }

  private:
    void fail(ReplaceStep step, int err);
    void reached(ReplaceStage stage) const;
    std::string syncFolder();

    std::filesystem::path target_;
    std::string temp_;
    ReplaceOptions options_;
    int fd_ = -1;
    ReplaceStep failedStep_ = ReplaceStep::None;
    int failedErrno_ = 0;
    bool placed_ = false;
};

// The whole of `text` put at `path` through a ReplacingFile; empty or what went wrong.
std::string ReplaceFileWith(const std::filesystem::path& path, std::string_view text,
                            ReplaceOptions options = {});

// Empty when `dir` is a usable folder or can be created; otherwise what is wrong with it, said
// once and plainly (a link to a folder that does not exist, a file in the folder's place).
std::string FolderProblem(const std::filesystem::path& dir);

// "1 MiB", "16 MiB", "512 bytes".
std::string SizeText(std::size_t bytes);

// Text quoted for a message: control characters and NUL shown as \xNN so a line is never cut.
std::string Printable(std::string_view text);

}  // namespace lanefall::platform
