#include "platform/web/WebFileDialog.hpp"

#include <emscripten.h>

#include <string>

// The page's JavaScript: clang-format would split its operators (!== into != =).
// clang-format off
EM_JS(void, lanefall_pick_file, (const char* extension),
      { Module.lanefallFiles.pick(UTF8ToString(extension)); });
// -1 while the picker is open, else the length of the path written (0: cancelled).
EM_JS(int, lanefall_picked_file, (char* path, int capacity),
      { return Module.lanefallFiles.take(path, capacity); });
// clang-format on

namespace lanefall::platform {

std::shared_ptr<const FileAnswer> WebFileDialog::AskPlayer(const FileQuestion& question) {
    if (open_) open_->answered = true;  // the question before is cancelled
    open_ = std::make_shared<FileAnswer>();
    lanefall_pick_file(question.extension.c_str());
    return open_;
}

void WebFileDialog::Poll() {
    if (!open_) return;
    std::string path(4096, '\0');
    int n = lanefall_picked_file(path.data(), static_cast<int>(path.size()));
    if (n < 0) return;
    path.resize(static_cast<std::size_t>(n));
    open_->path = path;
    open_->answered = true;
    open_.reset();
}

}  // namespace lanefall::platform
