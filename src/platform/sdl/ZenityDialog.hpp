#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/FileDialog.hpp"

namespace lanefall::platform {

// zenity's file selection run as a child process (an argument vector, no shell), its answer
// read from its output a little each frame so the window never stops drawing.
class ZenityDialog {
  public:
    // The program to run: zenity, or anything that answers as zenity does (a path on standard
    // output and exit 0, or exit non-zero when cancelled).
    explicit ZenityDialog(std::filesystem::path program) : program_(std::move(program)) {}
    ~ZenityDialog() { Cancel(); }
    ZenityDialog(const ZenityDialog&) = delete;
    ZenityDialog& operator=(const ZenityDialog&) = delete;

    // zenity on PATH, or empty when it is not installed.
    static std::filesystem::path Find();
    // What the program is given for a question, after its own name.
    static std::vector<std::string> Arguments(const FileQuestion& question);

    // Starts the dialog for the question; a dialog still open is cancelled first. False (and
    // nothing answered) when the program cannot be started.
    bool Start(const FileQuestion& question, std::shared_ptr<FileAnswer> answer);
    // Reads what the dialog printed and answers once it has ended. Waits up to waitMs for it;
    // the game passes 0 and never waits.
    void Poll(int waitMs = 0);
    // Ends the open dialog; its question is cancelled.
    void Cancel();
    bool Running() const { return child_ > 0; }

  private:
    void finish(bool exitedWell);

    std::filesystem::path program_;
    pid_t child_ = -1;
    int output_ = -1;
    std::string printed_;
    std::shared_ptr<FileAnswer> answer_;
};

}  // namespace lanefall::platform
