/*
 * Converts between the bytes of a standard MIDI file and a File whose events carry absolute ticks.
 * Read checks the header first, then walks the chunks and hands each track's bytes to ReadTrack,
 * which adds up delta times and resolves running status. Write goes the other way, taking
 * differences between ticks and leaving out repeated status bytes, so it needs each track's events
 * in tick order. Faults in either direction end in a MidiError, and ReadFile and WriteFile wrap
 * the two with file access. The small builders at the end make events whose data bytes already fit
 * seven bits.
 */
#include "midi/MidiFile.hpp"

#include <iterator>
#include <limits>

#include "platform/store/FileIo.hpp"

namespace lanefall::midi {

namespace {

// Reads big-endian fields and variable-length quantities, failing with the offset.
class Reader {
  public:
    // The base is where these bytes start in the whole file, so offsets in messages count from the
    // file's start even when the reader sees only one chunk.
    Reader(std::span<const std::uint8_t> bytes, std::size_t base) : bytes_(bytes), base_(base) {}

    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::size_t Offset() const { return base_ + at_; }

    std::uint8_t Byte() {
        if (AtEnd()) Fail("the data ends in the middle of an event");
        return bytes_[at_++];
    }
    std::uint8_t Peek() {
        if (AtEnd()) Fail("the data ends in the middle of an event");
        return bytes_[at_];
    }
    // Most significant byte first: 0x01 0xE0 gives 480. The result holds at most four bytes.
    std::uint32_t Big(int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 8) | Byte();
        return v;
    }
    // At most four bytes, as the format allows.
    std::uint32_t Quantity() {
        // Seven bits per byte, high group first, with the top bit set on all but the last byte:
        // 0x83 0x60 is 3 * 128 + 96 = 480.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = Byte();
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return v;
        }
        Fail("a variable-length number is longer than four bytes");
    }
    std::span<const std::uint8_t> Take(std::size_t n) {
        // Compares with what is left rather than adding n to the position, which could wrap for a
        // huge n. The position never passes the end, so the subtraction cannot go below zero.
        if (bytes_.size() - at_ < n) Fail("a length runs past the end of its data");
        auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }
    std::uint8_t Data() {
        // Noted before the read, so the message points at the bad byte and not the one after it.
        std::size_t where = Offset();
        std::uint8_t b = Byte();
        if (b & 0x80) FailAt(where, "expected a data byte (below 0x80)");
        return b;
    }

    [[noreturn]] void Fail(const std::string& what) const { FailAt(Offset(), what); }
    [[noreturn]] static void FailAt(std::size_t where, const std::string& what) {
        throw MidiError("byte " + std::to_string(where) + ": " + what);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t base_;
    std::size_t at_ = 0;
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
// messages two. Meant for channel statuses only; reader and writer both rely on it to stay in step
// with the stream.
int DataBytes(std::uint8_t status) {
    std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Reads one chunk's events up to its end-of-track, or to the end of the chunk when it has none.
// The span covers this chunk alone, so a bad length inside it cannot run into the next chunk.
Track ReadTrack(std::span<const std::uint8_t> chunk, std::size_t base) {
    Reader r(chunk, base);
    Track track;
    // Wider than Event::tick, so the sum can be compared with the 32-bit limit before it is
    // narrowed.
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!r.AtEnd()) {
        tick += r.Quantity();
        if (tick > std::numeric_limits<std::uint32_t>::max())
            r.Fail("the track runs past the largest tick");
        Event e;
        e.tick = static_cast<std::uint32_t>(tick);
        std::size_t where = r.Offset();
        // Only peeked at: under running status this is already the first data byte and must stay
        // for Data() below. After 0x90 0x3C 0x40, a delta followed by 0x3E 0x40 is another 0x90
        // event.
        std::uint8_t first = r.Peek();
        if (first & 0x80) {
            e.status = r.Byte();
        } else {
            // Zero means no status is in force, at the start of a track or after a meta or system
            // exclusive event.
            if (running == 0) Reader::FailAt(where, "a data byte comes before any status byte");
            e.status = running;
        }
        if (e.IsChannel()) {
            running = e.status;
            e.data1 = r.Data();
            if (DataBytes(e.status) == 2) e.data2 = r.Data();
        } else if (e.status == 0xFF) {
            running = 0;  // meta and system exclusive events cancel running status
            e.meta = r.Byte();
            if (e.meta & 0x80) Reader::FailAt(where, "a meta event type is above 0x7F");
            auto payload = r.Take(r.Quantity());
            e.bytes.assign(payload.begin(), payload.end());
            // Checked here so that code using a tempo event from a read file can count on three
            // payload bytes.
            if (e.meta == meta::Tempo && e.bytes.size() != 3)
                Reader::FailAt(where, "a tempo event does not hold three bytes");
        } else if (e.status == 0xF0 || e.status == 0xF7) {
            running = 0;
            auto payload = r.Take(r.Quantity());
            e.bytes.assign(payload.begin(), payload.end());
        } else {
            // What remains is 0xF1 to 0xF6 and 0xF8 to 0xFE, whose lengths this reader does not
            // know, so it could not find the next event.
            Reader::FailAt(where, "status byte " + std::to_string(e.status) +
                                      " is not allowed in a MIDI file");
        }
        bool end = e.IsMeta(meta::EndOfTrack);
        track.events.push_back(std::move(e));
        if (end) break;  // whatever follows the end of a track is not part of it
    }
    return track;
}

}  // namespace

std::string Track::Name() const {
    for (const Event& e : events)
        if (e.IsMeta(meta::TrackName)) return std::string(e.bytes.begin(), e.bytes.end());
    return {};
}

namespace {

// The MThd chunk: what the header says, before any of it is checked.
struct Header {
    std::uint32_t length = 0;  // of the chunk's data, six bytes or more
    std::uint32_t format = 0;
    std::uint32_t tracks = 0;
    std::int16_t division = 0;
};

// Leaves the values unjudged for CheckFormat and CheckDivision, but makes sure the whole header
// chunk is present.
Header ReadHeader(std::span<const std::uint8_t> bytes) {
    Reader header(bytes, 0);
    if (bytes.size() < 4 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' ||
        bytes[3] != 'd')
        throw MidiError("not a standard MIDI file (no MThd header)");
    // Eight bytes of chunk id and length plus the six bytes of fields.
    if (bytes.size() < 14) throw MidiError("the MIDI header is cut short");
    header.Take(4);
    Header h;
    h.length = header.Big(4);
    if (h.length < 6) header.Fail("the header is shorter than six bytes");
    h.format = header.Big(2);
    h.tracks = header.Big(2);
    h.division = static_cast<std::int16_t>(header.Big(2));
    // A longer header is accepted and its extra bytes passed over. The check for six above keeps
    // this subtraction from wrapping.
    header.Take(h.length - 6);
    return h;
}

void CheckFormat(const Header& h) {
    if (h.format == 2) throw MidiError("format 2 (independent sequences) is not supported");
    if (h.format > 2) throw MidiError("unknown MIDI format " + std::to_string(h.format));
    if (h.format == 0 && h.tracks != 1)
        throw MidiError("a format 0 file must hold one track, this one says " +
                        std::to_string(h.tracks));
}

// Positive values are ticks per quarter note and need no further check.
void CheckDivision(std::int16_t division) {
    if (division == 0) throw MidiError("the header's time division is 0");
    if (division > 0) return;
    // The shift keeps the sign, so the high byte comes out as a negative number: 0xE728 gives -25,
    // hence 25 frames per second, with 0x28 = 40 ticks per frame.
    int fps = -(division >> 8);
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
        throw MidiError("SMPTE timing with " + std::to_string(fps) + " frames per second");
    if ((division & 0xFF) == 0) throw MidiError("SMPTE timing with 0 ticks per frame");
}

// The chunks after the header, until the tracks it announces are read.
std::vector<Track> ReadChunks(std::span<const std::uint8_t> bytes, std::size_t at,
                              std::uint32_t count) {
    std::vector<Track> tracks;
    // Stops at the announced count, so bytes after the last track are ignored. Skipped chunks do
    // not count towards it.
    while (at < bytes.size() && tracks.size() < count) {
        Reader chunk(bytes.subspan(at), at);
        if (bytes.size() - at < 8) chunk.Fail("a chunk header is cut short");
        auto id = chunk.Take(4);
        std::uint32_t size = chunk.Big(4);
        // The test above guarantees the eight header bytes, so this subtraction cannot wrap. The
        // offset reported is the start of the chunk.
        if (bytes.size() - at - 8 < size) chunk.FailAt(at, "a chunk runs past the end of the file");
        if (id[0] == 'M' && id[1] == 'T' && id[2] == 'r' && id[3] == 'k')
            tracks.push_back(ReadTrack(bytes.subspan(at + 8, size), at + 8));
        at += 8 + size;  // chunks of other kinds are skipped, as the format asks
    }
    if (tracks.size() < count)
        throw MidiError("the header announces " + std::to_string(count) +
                        " tracks but the file holds " + std::to_string(tracks.size()));
    return tracks;
}

}  // namespace

// The header is judged before any track is read, so an unsupported format is reported as such and
// not as some fault further on.
File Read(std::span<const std::uint8_t> bytes) {
    const Header header = ReadHeader(bytes);
    CheckFormat(header);
    CheckDivision(header.division);
    File file;
    file.format = static_cast<std::uint16_t>(header.format);
    file.division = header.division;
    // Chunks start after the eight bytes of id and length and the header's own data, which may be
    // longer than six bytes.
    file.tracks = ReadChunks(bytes, 8 + header.length, header.tracks);
    return file;
}

File ReadFile(const std::filesystem::path& path) {
    // Opened without blocking and capped: a FIFO or a device picked as the file would hang.
    constexpr std::size_t kMaxBytes = 64u << 20;
    std::string text, why;
    switch (platform::ReadRegularFile(path, kMaxBytes, text, why)) {
        case platform::ReadStatus::Ok:
            break;
        case platform::ReadStatus::Missing:
            throw MidiError(path.string() + ": cannot open the file");
        default:
            throw MidiError(path.string() + ": " + why);
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    try {
        return Read(bytes);
    } catch (const MidiError& e) {
        // Read knows only offsets; the path is put in front here, so the message names both the
        // file and the byte.
        throw MidiError(path.string() + ": " + e.what());
    }
}

namespace {

// Writes the low `count` bytes of v, highest first: 480 in two bytes is 0x01 0xE0.
void PutBig(std::vector<std::uint8_t>& out, std::uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The inverse of Reader::Quantity. Groups are collected lowest first and sent out in reverse: 480
// splits into 0x60 and 0x03 and is written as 0x83 0x60. The loop runs at least once, so 0 still
// takes one byte.
void PutQuantity(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // 28 bits are four groups of seven, which is also what the groups array holds.
    if (v > 0x0FFFFFFF) throw MidiError("a length or delta time is above 0x0FFFFFFF");
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace

// Builds the whole file in memory and throws before returning anything if an event cannot be
// written.
std::vector<std::uint8_t> Write(const File& file) {
    if (file.format > 1) throw MidiError("only formats 0 and 1 are written");
    if (file.format == 0 && file.tracks.size() != 1)
        throw MidiError("a format 0 file holds exactly one track");
    if (file.tracks.size() > 0xFFFF) throw MidiError("too many tracks");
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    PutBig(out, file.format, 2);
    PutBig(out, static_cast<std::uint32_t>(file.tracks.size()), 2);
    PutBig(out, static_cast<std::uint16_t>(file.division), 2);
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        const Track& track = file.tracks[t];
        // Built apart from the output because the chunk's size must be written ahead of its data.
        std::vector<std::uint8_t> body;
        std::uint32_t last = 0;
        std::uint8_t running = 0;
        bool ended = false;
        for (const Event& e : track.events) {
            if (ended) throw MidiError("track " + std::to_string(t) + " has events after its end");
            // The delta is an unsigned difference, so a tick that went back would wrap to a huge
            // one. Equal ticks are fine and give a delta of 0.
            if (e.tick < last)
                throw MidiError("track " + std::to_string(t) + ": events out of tick order");
            PutQuantity(body, e.tick - last);
            last = e.tick;
            if (e.IsChannel()) {
                if (e.data1 > 0x7F || e.data2 > 0x7F)
                    throw MidiError("track " + std::to_string(t) + ": a data byte above 0x7F");
                // Running status: a status equal to the previous channel event's is left out, and
                // ReadTrack fills it in again.
                if (e.status != running) body.push_back(e.status);
                running = e.status;
                body.push_back(e.data1);
                if (DataBytes(e.status) == 2) body.push_back(e.data2);
            } else if (e.status == 0xFF || e.status == 0xF0 || e.status == 0xF7) {
                // The reader forgets the running status here as well, so the next channel event
                // must spell out its own.
                running = 0;
                body.push_back(e.status);
                if (e.status == 0xFF) body.push_back(e.meta & 0x7F);
                PutQuantity(body, static_cast<std::uint32_t>(e.bytes.size()));
                body.insert(body.end(), e.bytes.begin(), e.bytes.end());
                ended = e.IsMeta(meta::EndOfTrack);
            } else {
                throw MidiError("track " + std::to_string(t) + ": status " +
                                std::to_string(e.status) + " cannot be written");
            }
        }
        // Delta 0, then the end-of-track event with an empty payload, so the added end falls on
        // the tick of the last event. An empty track gets it at tick 0.
        if (!ended) body.insert(body.end(), {0x00, 0xFF, meta::EndOfTrack, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBig(out, static_cast<std::uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

void WriteFile(const File& file, const std::filesystem::path& path) {
    // Encoded before the path is touched, so events that cannot be written leave an existing file
    // alone.
    std::vector<std::uint8_t> bytes = Write(file);
    // Put in place whole: a failed write leaves the file that was there.
    if (!platform::ReplaceFileWith(
             path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
             .empty())
        throw MidiError(path.string() + ": cannot write the file");
}

namespace {

// Clamps to the seven bits of a data byte: -5 becomes 0 and 200 becomes 127.
std::uint8_t Seven(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 127 ? 127 : v);
}
// Only the low four bits of the channel are used, so it cannot spill into the message kind;
// channel 16 wraps to 0.
std::uint8_t Status(int kind, int channel) {
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

}  // namespace

// Velocity is raised to at least 1, because a note-on of velocity 0 would count as a note-off.
Event NoteOn(std::uint32_t tick, int channel, int key, int velocity) {
    return {tick, Status(0x90, channel), 0, Seven(key), Seven(velocity < 1 ? 1 : velocity), {}};
}
Event NoteOff(std::uint32_t tick, int channel, int key) {
    return {tick, Status(0x80, channel), 0, Seven(key), 64, {}};
}
Event Control(std::uint32_t tick, int channel, int controller, int value) {
    return {tick, Status(0xB0, channel), 0, Seven(controller), Seven(value), {}};
}
// The second data byte is a filler: DataBytes gives 1 for this status, so Write leaves it out.
Event Program(std::uint32_t tick, int channel, int program) {
    return {tick, Status(0xC0, channel), 0, Seven(program), 0, {}};
}
Event MetaText(std::uint32_t tick, std::uint8_t type, std::string_view text) {
    return {tick, 0xFF, type, 0, 0, std::vector<std::uint8_t>(text.begin(), text.end())};
}
// The payload is a 24-bit number, high byte first: 500000 (120 BPM) becomes 0x07 0xA1 0x20.
Event TempoEvent(std::uint32_t tick, std::uint32_t microsecondsPerQuarter) {
    return {tick,
            0xFF,
            meta::Tempo,
            0,
            0,
            {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
             static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
             static_cast<std::uint8_t>(microsecondsPerQuarter)}};
}
// Must be the last event of its track, since Write refuses anything after it. Adding it by hand
// lets a track end later than its last note; otherwise Write supplies one.
Event EndOfTrack(std::uint32_t tick) {
    return {tick, 0xFF, meta::EndOfTrack, 0, 0, {}};
}

}  // namespace lanefall::midi
