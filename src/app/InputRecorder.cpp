#include "app/InputRecorder.hpp"

#include <cstdio>

#include "app/InputScript.hpp"

namespace lanefall {

using platform::InputEvent;

bool InputRecorder::Open(const std::filesystem::path& path, std::string& why) {
    out_.open(path, std::ios::trunc);
    if (!out_) {
        why = "cannot write " + path.string();
        return false;
    }
    out_ << kInputScriptHeader << '\n';
    return true;
}

void InputRecorder::Write(std::uint64_t frame, const InputEvent& event) {
    out_ << frame << ' ';
    switch (event.kind) {
        case InputEvent::Kind::Press:
            out_ << "press " << platform::KeyName(event.key);
            break;
        case InputEvent::Kind::Release:
            out_ << "release " << platform::KeyName(event.key);
            break;
        case InputEvent::Kind::PointerLeave:
            out_ << "pointer-leave";
            break;
        case InputEvent::Kind::Pointer:
        case InputEvent::Kind::PointerDown:
        case InputEvent::Kind::PointerUp:
        case InputEvent::Kind::PointerMove: {
            // Nine digits give the same float back.
            char at[64];
            std::snprintf(at, sizeof at, "%.9g %.9g", static_cast<double>(event.at.x),
                          static_cast<double>(event.at.y));
            out_ << PointerEventName(event.kind) << ' ' << at;
            break;
        }
    }
    out_ << '\n';
    out_.flush();
}

bool InputRecorder::Finish() {
    out_.flush();
    return out_.good();
}

}  // namespace lanefall
