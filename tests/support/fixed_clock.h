// A clock that tests set by hand; safe to read from another thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "common/datetime.h"

namespace velunor {

class FixedClock final : public Clock {
  public:
    explicit FixedClock(DateTime value = 0.0) : value_(value) {}
    DateTime now() const override { return value_.load(); }
    void set(DateTime value) { value_.store(value); }
    void set(int year, int month, int day, int hour, int minute, int second) {
        set(make_datetime(year, month, day, hour, minute, second));
    }
    // Moves the clock forward by whole seconds, staying within the dates a DateTime holds.
    void advance(int64_t seconds) {
        const int64_t span = datetime_to_seconds(make_datetime(9999, 12, 31, 23, 59, 59)) -
                             datetime_to_seconds(kMissingDateTime);
        set(seconds_to_datetime(datetime_to_seconds(now()) + std::clamp(seconds, -span, span)));
    }

  private:
    std::atomic<DateTime> value_;
};

}  // namespace velunor
