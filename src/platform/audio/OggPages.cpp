#include "platform/audio/OggPages.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace lanefall::platform {

namespace {

constexpr std::size_t kHeader = 27;
// A page is at most its header, 255 lacing values and 255 × 255 bytes of data.
constexpr std::size_t kLargestPage = kHeader + 255 + 255 * 255;

std::uint32_t crcOf(std::span<const unsigned char> page) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The checksum is taken with its own four bytes as zero.
        const unsigned char byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }
    return crc;
}

bool capture(std::span<const unsigned char> at) {
    return at.size() >= 4 && std::memcmp(at.data(), "OggS", 4) == 0;
}

// Whether the bytes hold as much as the page header at their start declares.
bool wholePage(std::span<const unsigned char> page) {
    if (page.size() < kHeader) return false;
    const std::size_t segments = page[26];
    std::size_t length = kHeader + segments;
    if (page.size() < length) return false;
    for (std::size_t s = 0; s < segments; ++s) length += page[kHeader + s];
    return page.size() >= length;
}

}  // namespace

std::optional<std::string> OggCutShort(std::span<const unsigned char> head,
                                       std::span<const unsigned char> tail) {
    if (!capture(head)) return std::nullopt;
    // From the end back to the last page the tail holds whole, its checksum good.
    for (std::size_t at = tail.size() >= kHeader ? tail.size() - kHeader + 1 : 0; at-- > 0;) {
        std::span<const unsigned char> page = tail.subspan(at);
        if (!capture(page) || page.size() < kHeader || page[4] != 0) continue;
        const std::size_t segments = page[26];
        std::size_t length = kHeader + segments;
        if (page.size() < length) continue;
        for (std::size_t s = 0; s < segments; ++s) length += page[kHeader + s];
        if (page.size() < length) continue;
        std::uint32_t stored = 0;
        for (int b = 3; b >= 0; --b) stored = stored << 8 | page[22 + static_cast<std::size_t>(b)];
        if (crcOf(page.first(length)) != stored) continue;  // "OggS" inside a page's data
        if ((page[5] & 0x04) != 0) return std::nullopt;     // the end-of-stream page
        // After the last good page: nothing (the file stops between pages), the start of a
        // page the file stops inside, or a whole page whose checksum is wrong (changed bytes).
        const std::span<const unsigned char> rest = page.subspan(length);
        if (rest.empty() || (capture(rest) && !wholePage(rest)))
            return "cut short (the file ends before its Ogg stream does)";
        return "damaged (its last Ogg page is corrupt)";
    }
    return "damaged (no whole Ogg page ends it)";
}

std::optional<std::string> OggCutShort(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<unsigned char, 4> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    if (in.gcount() != static_cast<std::streamsize>(head.size())) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    const std::streamoff from = std::max<std::streamoff>(0, size - std::streamoff(kLargestPage));
    std::vector<unsigned char> tail(static_cast<std::size_t>(size - from));
    in.seekg(from);
    in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (in.gcount() != static_cast<std::streamsize>(tail.size())) return std::nullopt;
    return OggCutShort(head, tail);
}

}  // namespace lanefall::platform
