/*
 * Turns a text recording of input into events grouped by frame, and looks them up again by frame.
 * Load reads the file under a size limit and hands its text to Parse, which walks it line by line,
 * first wanting the header and then one event per line. The first bad line ends the parse with a
 * message in `why`, so a caller gets a whole script or none. One word table serves both directions
 * of the pointer names.
 */
#include "app/InputScript.hpp"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "platform/store/FileIo.hpp"

namespace lanefall {

using platform::InputEvent;

namespace {
struct pointerWord {
    std::string_view word;
    InputEvent::Kind kind;
};
// "pointer-leave" is left out because it carries no point: Parse handles that word before it asks
// this table.
constexpr pointerWord kPointerWords[] = {
    {"pointer", InputEvent::Kind::Pointer},
    {"pointer-down", InputEvent::Kind::PointerDown},
    {"pointer-up", InputEvent::Kind::PointerUp},
    {"pointer-move", InputEvent::Kind::PointerMove},
};
}  // namespace

std::string_view PointerEventName(InputEvent::Kind kind) {
    for (const pointerWord& w : kPointerWords)
        if (w.kind == kind) return w.word;
    return {};
}

std::optional<InputEvent::Kind> PointerEventNamed(std::string_view word) {
    for (const pointerWord& w : kPointerWords)
        if (w.word == word) return w.kind;
    return std::nullopt;
}

std::optional<InputScript> InputScript::Load(const std::filesystem::path& path, std::string& why) {
    std::string text;
    if (platform::ReadRegularFile(path, kMaxInputScriptBytes, text, why) !=
        platform::ReadStatus::Ok) {
        why = "cannot read " + path.string() + ": " + why;
        return std::nullopt;
    }
    return Parse(text, path.string(), why);
}

std::optional<InputScript> InputScript::Parse(std::string_view text, const std::string& source,
                                              std::string& why) {
    // An editor may have saved it with a byte-order mark, as it may a settings file.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::istringstream in{std::string(text)};
    InputScript script;
    std::string line;
    int number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        // Blank lines and comments count too, so the number in a message matches the line an
        // editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a copy with CRLF endings
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string& what) {
            why = platform::Printable(source + ":" + std::to_string(number) + ": " + what);
            return std::nullopt;
        };
        // Blank lines and comments may come before the header, since they are skipped above.
        if (!header) {
            if (line != kInputScriptHeader) return fail("not an input recording");
            header = true;
            continue;
        }
        std::istringstream words(line);
        std::string frameText, kind, rest;
        words >> frameText >> kind;
        // Digits only: a sign would wrap round to a frame that never comes.
        std::uint64_t frame = 0;
        auto [end, ec] =
            std::from_chars(frameText.data(), frameText.data() + frameText.size(), frame);
        // from_chars stops at the first character that is no digit, so "12x" leaves `end` short of
        // the text's end and is refused; a number too big for 64 bits is refused through `ec`.
        if (frameText.empty() || ec != std::errc() || end != frameText.data() + frameText.size() ||
            frame == 0)
            return fail("expected a frame (a whole number from 1) and an event, not '" + frameText +
                        "'");
        if (kind.empty()) return fail("expected an event after the frame");
        InputEvent event;
        if (kind == "press" || kind == "release") {
            std::string name;
            words >> name;
            std::optional<platform::Key> key = platform::KeyNamed(name);
            if (!key) return fail("unknown key '" + name + "'");
            event = {
                kind == "press" ? InputEvent::Kind::Press : InputEvent::Kind::Release, *key, {}};
            if (kind == "press" && words >> rest) {
                // Up to a second before its frame; anything else is not a press time.
                float early = -1;
                if (rest.starts_with("early=") && rest.size() > 6) {
                    // strtod: the browser's library reads no floating point with from_chars.
                    char* stop = nullptr;
                    const double read = std::strtod(rest.c_str() + 6, &stop);
                    if (stop == rest.c_str() + rest.size()) early = static_cast<float>(read);
                }
                // Written as a negation so that NaN, which strtod reads from "nan", is refused
                // too: both comparisons are false for it. "early=0.25" passes, while a bare
                // "early=" or "early=0.2s" leaves the -1 and fails.
                if (!(early >= 0 && early <= 1))
                    return fail("expected early=<seconds from 0 to 1>, not '" + rest + "'");
                event.early = early;
                rest.clear();
            }
        } else if (kind == "pointer-leave") {
            event = {InputEvent::Kind::PointerLeave, platform::Key::Space, {}};
        } else if (auto pointer = PointerEventNamed(kind)) {
            float x = 0, y = 0;
            if (!(words >> x >> y)) return fail("a pointer event needs x and y");
            event = {*pointer, platform::Key::Space, {x, y}};
        } else {
            return fail("unknown event '" + kind + "'");
        }
        if (words >> rest) return fail("unexpected '" + rest + "'");
        // Events of one frame keep their order in the file; the frames themselves may come in any
        // order, as the map sorts them.
        script.frames_[frame].push_back(event);
        ++script.count_;
    }
    if (!header) {
        why = platform::Printable(source + ": not an input recording (empty)");
        return std::nullopt;
    }
    return script;
}

// The pointer leads into the script's own map, so it holds only while the script lives; a frame
// without events gives null.
const std::vector<InputEvent>* InputScript::At(std::uint64_t frame) const {
    auto it = frames_.find(frame);
    return it == frames_.end() ? nullptr : &it->second;
}

}  // namespace lanefall
