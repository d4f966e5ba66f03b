/*
 * Asks the player to type a file path on a full-screen overlay and hands the result back through a
 * shared FileAnswer. Open shows the overlay, building it when there is none, Type and Erase edit
 * the text, and Confirm or Cancel ends the question through close. The scene holds the overlay and
 * this class keeps a weak reference, so the overlay can vanish and be built again. An empty path
 * in the answer means that nothing was chosen.
 */
#include "platform/sdl/PathPrompt.hpp"

#include <cstdlib>
#include <sstream>

#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall::platform {

namespace {

// Longer than any path a system accepts.
constexpr std::size_t kMostTyped = 4096;

}  // namespace

void PathPrompt::Attach(Engine& engine) {
    // A question still open is answered as cancelled before the overlay is let go; the next Open
    // then builds a new one in this engine's scene.
    Cancel();
    engine_ = &engine;
    overlay_.reset();
}

void PathPrompt::build() {
    Scene& scene = engine_->scene();
    GameObject& root = scene.CreateObject("PathPrompt");
    // title_ and field_ are plain pointers into this tree, so they may be used only while this
    // reference has not expired.
    overlay_ = root.WeakRef();
    scene.DontDestroyOnLoad(root);
    root.AddComponent<Canvas>().sortingOrder = 2000000001;  // above menus, transitions and ads
    root.transform().sizeDelta = {1080, 1920};              // takes every press while it shows
    root.AddComponent<Image>().color = {0.04f, 0.04f, 0.06f, 0.92f};

    auto child = [&](const char* name, Vector2 pos, Vector2 size,
                     GameObject* parent = nullptr) -> GameObject& {
        return scene.CreateRect(name, parent ? *parent : root, pos, size);
    };
    title_ = &child("Title", {0, 360}, {1000, 110}).AddComponent<Text>();
    title_->fontSize = 60;
    auto& hint = child("Hint", {0, 230}, {1000, 130}).AddComponent<Text>();
    hint.text = "Type or paste the file's full path, then press Enter. Esc cancels.";
    hint.fontSize = 36;
    hint.color = {0.75f, 0.76f, 0.8f, 1};
    GameObject& box = child("Field", {0, 40}, {1000, 200});
    box.AddComponent<Image>().color = {0.93f, 0.94f, 0.97f, 1};
    field_ = &child("Path", {0, 0}, {960, 180}, &box).AddComponent<Text>();
    field_->fontSize = 36;
    field_->color = {0.08f, 0.08f, 0.11f, 1};
    field_->alignment = TextAlignment::Left;

    auto button = [&](const char* name, float x, const char* label, Color color) -> Button& {
        GameObject& b = child(name, {x, -200}, {380, 130});
        b.AddComponent<Image>().color = color;
        auto& text = child("Label", {0, 0}, {380, 130}, &b).AddComponent<Text>();
        text.text = label;
        text.fontSize = 52;
        text.color = {0.08f, 0.08f, 0.11f, 1};
        return b.AddComponent<Button>();
    };
    // Both handlers hold a bare `this`, so the prompt has to outlive the buttons.
    button("Open", 220, "Open", {0.52f, 0.84f, 0.47f, 1}).Bind([this] { Confirm(); });
    button("Cancel", -220, "Cancel", {0.93f, 0.94f, 0.97f, 1}).Bind([this] { Cancel(); });
    root.SetActive(false);
}

bool PathPrompt::Open(const FileQuestion& question, std::shared_ptr<FileAnswer> answer) {
    // An earlier question gets its empty answer here, so whoever waits on it is not left hanging
    // when answer_ is replaced.
    Cancel();
    if (engine_ == nullptr) return false;
    if (overlay_.expired()) build();
    std::string extensions;
    std::istringstream words(question.extension);
    // Splits on blanks: "png jpg" becomes ".png .jpg" and is shown in brackets after the title.
    for (std::string ext; words >> ext;) extensions += (extensions.empty() ? "." : " .") + ext;
    title_->text = extensions.empty() ? question.title : question.title + " (" + extensions + ")";
    typed_ = question.startFolder.empty()
                 ? std::string()
                 : (question.startFolder.ends_with('/') ? question.startFolder
                                                        : question.startFolder + "/");
    answer_ = std::move(answer);
    overlay_.lock()->SetActive(true);
    show();
    return true;
}

void PathPrompt::Type(std::string_view utf8) {
    if (!Showing()) return;
    for (char c : utf8) {
        // A pasted line ends the typing where it breaks; control bytes are no part of a path.
        if (c == '\n' || c == '\r') break;
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and be dropped as control bytes.
        if (static_cast<unsigned char>(c) < 0x20 || typed_.size() >= kMostTyped) continue;
        typed_ += c;
    }
    show();
}

void PathPrompt::Erase() {
    if (!Showing() || typed_.empty()) return;
    // Back to the start of the last UTF-8 character.
    std::size_t at = typed_.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(typed_[at]) & 0xC0) == 0x80) --at;
    // For a two-byte letter such as C3 A9, the loop steps back over A9 and both bytes go at once.
    typed_.erase(at);
    show();
}

void PathPrompt::show() {
    // The bar is a cursor for display only; typed_ never holds it.
    if (field_ != nullptr && !overlay_.expired()) field_->text = typed_ + "|";
}

void PathPrompt::Confirm() {
    if (Showing()) close(Clean(typed_));
}

void PathPrompt::Cancel() {
    if (Showing()) close({});
}

void PathPrompt::close(std::string path) {
    // The answer is taken out and the prompt reset before anything is reported, so no finished
    // question stays behind in the members.
    std::shared_ptr<FileAnswer> answer = std::move(answer_);
    answer_.reset();
    typed_.clear();
    if (auto overlay = overlay_.lock()) overlay->SetActive(false);
    answer->path = std::move(path);
    // Set last, so that code which sees `answered` finds the path already in place.
    answer->answered = true;
}

// The steps run in a fixed order: outer blanks, one pair of matching quotes, then the file URL or
// the home folder. Blanks inside the quotes survive, and a quoted "~/a" is still expanded.
std::string PathPrompt::Clean(std::string_view typed) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
    if (typed.size() >= 2 && (typed.front() == '\'' || typed.front() == '"') &&
        typed.back() == typed.front())
        typed = typed.substr(1, typed.size() - 2);
    if (typed.starts_with("file://")) {
        // A file manager's copy: a URL, its unusual bytes written as %XX.
        std::string path;
        for (std::size_t i = 7; i < typed.size(); ++i) {
            auto hex = [](char c) {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            // "%20" is 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it is
            // copied as it stands, so "100%" keeps its sign.
            if (typed[i] == '%' && i + 2 < typed.size() && hex(typed[i + 1]) >= 0 &&
                hex(typed[i + 2]) >= 0) {
                path += static_cast<char>(hex(typed[i + 1]) * 16 + hex(typed[i + 2]));
                i += 2;
            } else {
                path += typed[i];
            }
        }
        return path;
    }
    if (typed.starts_with("~/")) {
        // Without a HOME value the text falls through and is returned with its "~/" in place.
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0')
            return std::string(home) + "/" + std::string(typed.substr(2));
    }
    return std::string(typed);
}

}  // namespace lanefall::platform
