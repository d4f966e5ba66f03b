#include "app/InputRecorder.hpp"

#include <cstdio>
#include <string>

#include "app/InputScript.hpp"

namespace lanefall {

using platform::InputEvent;

InputRecorder::~InputRecorder() {
    // A run cut short still leaves what it recorded.
    if (file_.IsOpen()) Finish();
}

bool InputRecorder::Open(const std::filesystem::path& path, std::string& why) {
    why = file_.Open(path);
    if (!why.empty()) return false;
    file_.Write(std::string(kInputScriptHeader) + "\n");
    return true;
}

void InputRecorder::Write(std::uint64_t frame, const InputEvent& event) {
    std::string line = std::to_string(frame) + ' ';
    switch (event.kind) {
        case InputEvent::Kind::Press:
            line += "press " + std::string(platform::KeyName(event.key));
            break;
        case InputEvent::Kind::Release:
            line += "release " + std::string(platform::KeyName(event.key));
            break;
        case InputEvent::Kind::PointerLeave:
            line += "pointer-leave";
            break;
        case InputEvent::Kind::Pointer:
        case InputEvent::Kind::PointerDown:
        case InputEvent::Kind::PointerUp:
        case InputEvent::Kind::PointerMove: {
            // Nine digits give the same float back.
            char at[64];
            std::snprintf(at, sizeof at, "%.9g %.9g", static_cast<double>(event.at.x),
                          static_cast<double>(event.at.y));
            line += std::string(PointerEventName(event.kind)) + ' ' + at;
            break;
        }
    }
    // How long before its frame a press was made, in whole microseconds: replayed, it is judged
    // at the same moment again.
    if (event.kind == InputEvent::Kind::Press && event.early > 0) {
        char early[48];
        std::snprintf(early, sizeof early, " early=%.6f", static_cast<double>(event.early));
        line += early;
    }
    line += '\n';
    // Unbuffered: a crash keeps every event before it, in the file beside the target.
    file_.Write(line);
}

std::string InputRecorder::Finish() {
    return file_.Commit();
}

}  // namespace lanefall
