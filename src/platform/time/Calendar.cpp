/*
 * Reads the machine's date and parses written ones; ParseDate checks the shape first, then the
 * numbers, then whether the day exists, and gives up at the first failure.
 */
#include "platform/time/Calendar.hpp"

#include <charconv>
#include <ctime>

namespace lanefall::platform {

std::chrono::year_month_day SystemCalendar::Today() const {
    // The local date: the time zone database of <chrono> is not in g++ 12's library.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 become 2024 and February.
    return std::chrono::year{local.tm_year + 1900} /
           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
           std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // from_chars accepts a minus sign, so without this check "-001-01-01" would parse as the year
    // -1.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length, int& out) {
        const char* first = text.data() + at;
        auto [end, error] = std::from_chars(first, first + length, out);
        return error == std::errc{} && end == first + length;
    };
    int y = 0, m = 0, d = 0;
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
    std::chrono::year_month_day day{std::chrono::year{y},
                                    std::chrono::month{static_cast<unsigned>(m)},
                                    std::chrono::day{static_cast<unsigned>(d)}};
    // Catches 2023-02-29, whose shape is right but whose day does not exist.
    if (!day.ok()) return std::nullopt;
    return day;
}

}  // namespace lanefall::platform
