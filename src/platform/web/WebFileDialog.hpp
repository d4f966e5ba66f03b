#pragma once

#include <memory>

#include "platform/services/FileDialog.hpp"

namespace lanefall::platform {

// The page's own file picker (an <input type=file>): the picked file is copied into the
// in-memory file system (/import/<name>) and its path is the answer; closing the picker
// without a file cancels.
class WebFileDialog final : public FileDialog {
  public:
    // Once a frame: takes what the picker said.
    void Poll();

  protected:
    std::shared_ptr<const FileAnswer> AskPlayer(const FileQuestion& question) override;

  private:
    std::shared_ptr<FileAnswer> open_;
};

}  // namespace lanefall::platform
