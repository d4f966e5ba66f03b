/*
 * Asks the player for a path through zenity or else the typed line, and once a frame moves the
 * open dialog along towards the answer that AskPlayer handed out.
 */
#include "platform/sdl/SdlFileDialog.hpp"

#include <SDL.h>

namespace lanefall::platform {

SdlFileDialog::SdlFileDialog(std::filesystem::path zenity) {
    if (!zenity.empty()) zenity_ = std::make_unique<ZenityDialog>(std::move(zenity));
}

std::shared_ptr<const FileAnswer> SdlFileDialog::AskPlayer(const FileQuestion& question) {
    auto answer = std::make_shared<FileAnswer>();
    if (zenity_) zenity_->Cancel();
    // At most one question is open, so both dialogs are cancelled before either is asked.
    prompt_.Cancel();
    if (zenity_ && zenity_->Start(question, answer)) return answer;
    if (prompt_.Open(question, answer)) {
        SDL_StartTextInput();
        textInput_ = true;
        return answer;
    }
    answer->answered = true;  // nowhere to ask: cancelled
    return answer;
}

void SdlFileDialog::Poll() {
    if (zenity_) {
        const bool open = zenity_->Running();
        zenity_->Poll();
        if (open && !zenity_->Running() && window_ != nullptr) SDL_RaiseWindow(window_);
    }
    // Text input stops here whichever way the prompt closed.
    if (textInput_ && !prompt_.Showing()) {
        SDL_StopTextInput();
        textInput_ = false;
    }
}

}  // namespace lanefall::platform
