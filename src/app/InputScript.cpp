#include "app/InputScript.hpp"

#include <fstream>
#include <sstream>

namespace lanefall {

using platform::InputEvent;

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
            if (line != kInputScriptHeader) return fail("not an input recording");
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

}  // namespace lanefall
