#pragma once

#include <cstddef>
#include <filesystem>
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

// A file put in place whole: written to a temporary file beside the target (the final target
// of a link, so the link stays a link), synced and renamed over it by Commit. A reader never
// sees it half written, and only a regular file is ever replaced. Dropped uncommitted, the
// temporary file goes.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Empty when the temporary file is made; otherwise what is wrong.
    std::string Open(const std::filesystem::path& path);
    bool IsOpen() const { return fd_ >= 0; }
    // False from the first write that fails on.
    bool Write(std::string_view bytes);
    // Empty when the file is in place; otherwise what went wrong, and the target is untouched.
    std::string Commit();

  private:
    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    int writeErr_ = 0;
};

// The whole of `text` put at `path` through a ReplacingFile; empty or what went wrong.
std::string ReplaceFileWith(const std::filesystem::path& path, std::string_view text);

// Empty when `dir` is a usable folder or can be created; otherwise what is wrong with it, said
// once and plainly (a link to a folder that does not exist, a file in the folder's place).
std::string FolderProblem(const std::filesystem::path& dir);

// "1 MiB", "16 MiB", "512 bytes".
std::string SizeText(std::size_t bytes);

// Text quoted for a message: control characters and NUL shown as \xNN so a line is never cut.
std::string Printable(std::string_view text);

}  // namespace lanefall::platform
