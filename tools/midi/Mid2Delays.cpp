/*
 * Turns a command line into a delay file in two stages, each with its own exit status. The first
 * stage walks the arguments and settles the input, the output and an optional beat source; a fault
 * there prints the usage text and gives status 2. The second reads the MIDI file, falls back to
 * the named beat track if no source was chosen, works out the delays, formats them, and prints or
 * writes the text; a standard exception there gives status 1. Track and channel numbers count from
 * 1 in arguments and messages but from 0 in the beat source, so each crossing adds or subtracts
 * one.
 */
#include "midi/Mid2Delays.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "midi/DelayFile.hpp"
#include "midi/BeatMap.hpp"

namespace lanefall::midi {

namespace {

constexpr const char* kUsage =
    "usage: mid2delays SONG.mid [--track N | --channel N] [-o SONG.mid.txt]\n"
    "  Writes the note-on times of one track or channel as a delay file: milliseconds from\n"
    "  the previous beat. Tracks count from 1, channels from 1 to 16; without either, the\n"
    "  track named \"Beat\" is used. The output defaults to SONG.mid.txt; '-o -' prints it.\n";

// Not derived from std::exception, so only the handler around the argument loop catches it; thrown
// from the second stage it would escape.
struct UsageError {
    std::string what;
};

// Accepts text only if all of it is one int: "12" gives 12, while "", "12x", "+3" and a number too
// large for int give nothing. "-3" parses, so callers check the range themselves.
std::optional<int> Number(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string TrackList(const File& file) {
    std::string list;
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        const Track& t = file.tracks[i];
        auto notes = std::count_if(t.events.begin(), t.events.end(),
                                   [](const Event& e) { return e.IsNoteOn(); });
        std::string name = t.Name();
        list += "  track " + std::to_string(i + 1) + (name.empty() ? "" : " \"" + name + "\"") +
                ": " + std::to_string(notes) + " notes\n";
    }
    return list;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // Through a temporary beside it, so a failed write never leaves half a beat map.
    std::filesystem::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk may show only here; the stream has to be
        // tested after this, not after the write.
        out.close();
        if (!out) {
            // The error code overload keeps a failed clean-up from throwing in place of the error
            // reported below.
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw MidiError(path.string() + ": cannot write the file");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw MidiError(path.string() + ": cannot write the file");
    }
}

}  // namespace

int RunMid2Delays(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string input;
    std::string output;
    std::optional<BeatSource> source;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Moves the loop's own index on, so the value is not read again as an argument. It may
            // start with a dash, which is what lets "-o -" through.
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
                return args[++i];
            };
            if (a == "-h" || a == "--help") {
                out << kUsage;
                return 0;
            } else if (a == "--track" || a == "--channel") {
                // A filled source doubles as the mark that either option was already seen, so
                // "--track 2 --channel 3" is refused.
                if (source) throw UsageError{"give one of --track and --channel, once"};
                const std::string& v = value();
                std::optional<int> n = Number(v);
                if (a == "--track") {
                    if (!n || *n < 1)
                        throw UsageError{"--track wants a track number from 1, not '" + v + "'"};
                    source = BeatSource::OfTrack(*n - 1);
                } else {
                    if (!n || *n < 1 || *n > 16)
                        throw UsageError{"--channel wants a channel from 1 to 16, not '" + v + "'"};
                    source = BeatSource::OfChannel(*n - 1);
                }
            } else if (a == "-o" || a == "--output") {
                if (!output.empty()) throw UsageError{"-o is given twice"};
                output = value();
                // Empty stands for "not given" in the duplicate check and in the default name, so
                // an explicit empty name must be refused.
                if (output.empty()) throw UsageError{"-o wants a file name"};
            } else if (a.size() > 1 && a[0] == '-') {
                throw UsageError{"unknown option " + a};
            } else {
                if (!input.empty()) throw UsageError{"one MIDI file at a time"};
                input = a;
            }
        }
        if (input.empty()) throw UsageError{"no MIDI file given"};
    } catch (const UsageError& e) {
        err << "mid2delays: " << e.what << "\n" << kUsage;
        return 2;
    }

    std::filesystem::path in = input;
    std::filesystem::path target =
        output.empty() ? std::filesystem::path(input + ".txt") : std::filesystem::path(output);
    try {
        File file = ReadFile(in);
        if (!source) {
            int beat = FindTrack(file, kBeatTrackName);
            if (beat < 0)
                throw MidiError(input + " has no track named \"Beat\"; choose one with --track N" +
                                " or --channel N:\n" + TrackList(file));
            source = BeatSource::OfTrack(beat);
        }
        std::vector<std::int32_t> delays = BeatDelays(file, *source);
        std::string from = source->kind == BeatSource::Kind::Track
                               ? "track " + std::to_string(source->index + 1)
                               : "channel " + std::to_string(source->index + 1);
        // Formatting comes before any output, so a delay out of range throws with nothing printed
        // or replaced.
        std::string text = FormatDelayFile(
            delays, "Beat map of " + in.filename().string() + ", " + from + ": " +
                        std::to_string(delays.size()) +
                        " beats.\nMilliseconds from the previous beat, the first from the start.");
        if (output == "-") {
            out << text;
            return 0;
        }
        // With an error code, a target that does not exist yet compares as different instead of
        // throwing. Comparing the files rather than the names also catches another path or a link
        // to the input.
        std::error_code ec;
        if (std::filesystem::equivalent(in, target, ec))
            throw MidiError("the output " + target.string() + " is the MIDI file itself");
        WriteText(target, text);
        // The first delay is the lead-in from the song's start, not a gap between beats, so it
        // counts only when it is alone: 100, 500, 250 reports 250.
        auto shortest = delays.size() > 1 ? *std::min_element(delays.begin() + 1, delays.end())
                                          : delays.front();
        out << "wrote " << delays.size() << " beats from " << from << " to " << target.string()
            << " (shortest gap " << shortest << " ms)\n";
        return 0;
    } catch (const std::exception& e) {
        err << "mid2delays: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace lanefall::midi
