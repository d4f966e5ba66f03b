#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/services/FileDialog.hpp"

namespace lanefall::platform {

class Engine;
class GameObject;
class Text;

// The file dialog of a desktop without one: a line over the game where the player types or
// pastes a path. Enter (or OK) answers with it, Esc (or Cancel) cancels. Built from scene
// objects on first use, so it draws and takes presses like any menu, above all of them.
class PathPrompt {
  public:
    // The engine whose scene shows the line; until then nothing can be asked.
    void Attach(Engine& engine);
    // Shows the line for the question; a question still open is cancelled. False when there is
    // no scene to show it on.
    bool Open(const FileQuestion& question, std::shared_ptr<FileAnswer> answer);
    bool Showing() const { return answer_ != nullptr; }

    void Type(std::string_view utf8);
    // Takes back the last character typed.
    void Erase();
    void Confirm();
    void Cancel();
    const std::string& Typed() const { return typed_; }

    // The path a typed or pasted line names: surrounding blanks and quotes, a "file://"
    // prefix and a leading "~/" (with HOME set) are taken care of.
    static std::string Clean(std::string_view typed);

  private:
    void build();
    void show();
    void close(std::string path);

    Engine* engine_ = nullptr;
    std::weak_ptr<GameObject> overlay_;  // gone with the scene that held it
    Text* title_ = nullptr;
    Text* field_ = nullptr;
    std::string typed_;
    std::shared_ptr<FileAnswer> answer_;
};

}  // namespace lanefall::platform
