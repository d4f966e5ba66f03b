#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace lanefall::platform {

// What the player is asked for: the dialog's title, the folder it opens in (empty: the
// dialog's own choice) and the extensions of the files it offers, without their dots, separated
// by spaces ("mp3 ogg").
struct FileQuestion {
    std::string title;
    std::string startFolder;
    std::string extension;
};

// The answer to one question, filled in later on the main thread.
struct FileAnswer {
    bool answered = false;
    std::string path;  // empty: the player cancelled
};

// The platform's file-open dialog, for one file at a time: asking again while a question is
// open cancels that question.
class FileDialog {
  public:
    virtual ~FileDialog() = default;

    // Answers given before the question is asked (a path on the command line, a test): the
    // next questions take them in order, at once, and only then is the player asked.
    void AnswerInAdvance(std::string path) { advance_.push_back(std::move(path)); }

    std::shared_ptr<const FileAnswer> Ask(const FileQuestion& question) {
        asked_.push_back(question);
        if (advance_.empty()) return AskPlayer(question);
        auto answer = std::make_shared<FileAnswer>(FileAnswer{true, std::move(advance_.front())});
        advance_.pop_front();
        return answer;
    }

    // Every question asked, oldest first.
    const std::vector<FileQuestion>& Asked() const { return asked_; }

  protected:
    virtual std::shared_ptr<const FileAnswer> AskPlayer(const FileQuestion& question) = 0;

  private:
    std::deque<std::string> advance_;
    std::vector<FileQuestion> asked_;
};

// No dialog to show (headless): a question without an answer in advance is cancelled at once.
class NoFileDialog final : public FileDialog {
  protected:
    std::shared_ptr<const FileAnswer> AskPlayer(const FileQuestion&) override {
        return std::make_shared<const FileAnswer>(FileAnswer{true, {}});
    }
};

}  // namespace lanefall::platform
