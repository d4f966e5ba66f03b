#include "app/InputDriver.hpp"

#include <cstdio>
#include <sstream>

#include "platform/Engine.hpp"

namespace lanefall {

using platform::InputEvent;

void InputQueue::Deliver(platform::Input& input) {
    for (platform::Key key : release_) input.Release(key);
    release_.clear();
    for (const InputEvent& e : pending_) {
        input.Apply(e);
        if (e.kind == InputEvent::Kind::Press) release_.push_back(e.key);
    }
    pending_.clear();
}

std::optional<InputScript> InputScript::Load(const std::filesystem::path& path, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read " + path.string();
        return std::nullopt;
    }
    InputScript script;
    std::string line;
    int number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a copy with CRLF endings
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string& what) {
            why = path.string() + ":" + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        if (!header) {
            if (line != "lanefall-input 1") return fail("not an input recording");
            header = true;
            continue;
        }
        std::istringstream words(line);
        std::uint64_t frame = 0;
        std::string kind, rest;
        if (!(words >> frame >> kind) || frame == 0) return fail("expected a frame and an event");
        InputEvent event;
        if (kind == "press" || kind == "release") {
            std::string name;
            words >> name;
            std::optional<platform::Key> key = platform::KeyNamed(name);
            if (!key) return fail("unknown key '" + name + "'");
            event = {
                kind == "press" ? InputEvent::Kind::Press : InputEvent::Kind::Release, *key, {}};
        } else if (kind == "pointer") {
            float x = 0, y = 0;
            if (!(words >> x >> y)) return fail("a pointer press needs x and y");
            event = {InputEvent::Kind::Pointer, platform::Key::Space, {x, y}};
        } else {
            return fail("unknown event '" + kind + "'");
        }
        if (words >> rest) return fail("unexpected '" + rest + "'");
        script.frames_[frame].push_back(event);
        ++script.count_;
    }
    if (!header) {
        why = path.string() + ": not an input recording (empty)";
        return std::nullopt;
    }
    return script;
}

const std::vector<InputEvent>* InputScript::At(std::uint64_t frame) const {
    auto it = frames_.find(frame);
    return it == frames_.end() ? nullptr : &it->second;
}

bool InputRecorder::Open(const std::filesystem::path& path, std::string& why) {
    out_.open(path, std::ios::trunc);
    if (!out_) {
        why = "cannot write " + path.string();
        return false;
    }
    out_ << "lanefall-input 1\n";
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
        case InputEvent::Kind::Pointer: {
            // Nine digits give the same float back.
            char at[64];
            std::snprintf(at, sizeof at, "%.9g %.9g", static_cast<double>(event.at.x),
                          static_cast<double>(event.at.y));
            out_ << "pointer " << at;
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

void DrivenBackend::PollInput(platform::Input& input) {
    const std::uint64_t frame = engine_ != nullptr ? engine_->FrameCount() : 0;
    if (script_) {
        ignored_.BeginFrame();
        inner_.PollInput(ignored_);
        if (const auto* events = script_->At(frame))
            for (const InputEvent& e : *events) input.Apply(e);
    } else {
        inner_.PollInput(input);
        if (engine_ != nullptr)
            for (Driver* d : drivers_) d->Drive(*engine_, queue_);
        queue_.Deliver(input);
    }
    if (recorder_ != nullptr)
        for (const InputEvent& e : input.Events()) recorder_->Write(frame, e);
}

}  // namespace lanefall
