/*
 * Checks date parsing against a table of good and bad texts, then that an engine reports the date
 * of the calendar it was given.
 */
#include <gtest/gtest.h>

#include "platform/time/Calendar.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

using namespace std::chrono;

TEST(Calendar, DatesParseOnlyWhenTheyAreRealDays) {
    struct Case {
        const char* text;
        std::optional<year_month_day> expected;
    };
    // 2024 is a leap year and 2026 is not, so 29 February parses only in the first.
    const Case cases[] = {
        {"2026-12-31", year{2026} / 12 / 31},
        {"2024-02-29", year{2024} / 2 / 29},
        {"2026-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-1-01", std::nullopt},
        {"2026/01/01", std::nullopt},
        {"20260101", std::nullopt},
        {"2026-01-01x", std::nullopt},
        {"", std::nullopt},
        {"-026-01-01", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text), c.expected) << c.text;
}

TEST(Calendar, TheEngineReadsTheCalendarItIsGiven) {
    testing::TestEngine t;
    EXPECT_EQ(t.engine.calendar().Today(), year{2026} / 3 / 14);
    t.calendar.Set(year{2026} / 12 / 31);
    // year_month_day has no day arithmetic, hence the step through sys_days.
    EXPECT_EQ(sys_days{t.engine.calendar().Today()} + days{1}, sys_days{year{2027} / 1 / 1});
    // The real date differs from run to run, so only its validity can be checked.
    EXPECT_TRUE(SystemCalendar().Today().ok());
}

}  // namespace
}  // namespace lanefall::platform
