#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace lanefall::platform {

// The local calendar date, read through the engine so tests and --today can set "today".
class Calendar {
  public:
    virtual ~Calendar() = default;
    virtual std::chrono::year_month_day Today() const = 0;
};

// Today in the machine's local time zone.
class SystemCalendar final : public Calendar {
  public:
    std::chrono::year_month_day Today() const override;
};

// A date that stays put until it is set again.
class FixedCalendar final : public Calendar {
  public:
    explicit FixedCalendar(std::chrono::year_month_day day) : day_(day) {}
    std::chrono::year_month_day Today() const override { return day_; }
    void Set(std::chrono::year_month_day day) { day_ = day; }

  private:
    std::chrono::year_month_day day_;
};

// "YYYY-MM-DD" as a valid calendar date; nullopt for anything else.
std::optional<std::chrono::year_month_day> ParseDate(std::string_view text);

}  // namespace lanefall::platform
