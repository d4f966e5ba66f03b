#pragma once

// A folder of the process's own under the temporary folder, emptied before each input and
// removed when the process ends, so a fuzz run leaves nothing behind.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lanefall::fuzz {

class TempFolder {
  public:
    explicit TempFolder(const char* prefix) {
        std::string name =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path_ = name;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Emptied() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(e.path(), ec);
        return path_;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace lanefall::fuzz
