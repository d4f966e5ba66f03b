#pragma once

#include <memory>
#include <string_view>

#include "platform/sdl/PathPrompt.hpp"
#include "platform/sdl/ZenityDialog.hpp"
#include "platform/services/FileDialog.hpp"

struct SDL_Window;

namespace lanefall::platform {

class Engine;

// The desktop's file dialog: zenity's own window when zenity is installed, otherwise (or when
// it will not start) a line over the game where the player types or pastes the path.
class SdlFileDialog final : public FileDialog {
  public:
    // zenity is looked for on PATH; an empty program means the typed line only.
    SdlFileDialog() : SdlFileDialog(ZenityDialog::Find()) {}
    explicit SdlFileDialog(std::filesystem::path zenity);

    // The engine whose scene shows the typed line.
    void Attach(Engine& engine) { prompt_.Attach(engine); }
    // The game's window, raised again when zenity's window closes: without it the focus may
    // stay with whatever had it before, and an unfocused game pauses.
    void RaiseWhenAnswered(SDL_Window* window) { window_ = window; }
    // Once a frame: reads what the dialog said.
    void Poll();

    // While the typed line shows, the keyboard goes to it.
    bool Typing() const { return prompt_.Showing(); }
    PathPrompt& Prompt() { return prompt_; }

  protected:
    std::shared_ptr<const FileAnswer> AskPlayer(const FileQuestion& question) override;

  private:
    std::unique_ptr<ZenityDialog> zenity_;
    PathPrompt prompt_;
    bool textInput_ = false;
    SDL_Window* window_ = nullptr;
};

}  // namespace lanefall::platform
