// The system's local date and time.
#pragma once

#include <optional>

namespace velunor {

// A local date and time in plain parts: month 1 to 12, day 1 to 31, hour 0 to 23.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local date and time now, in the system's current time zone, to the whole second; none
// when the system cannot tell it.
std::optional<LocalTime> local_time_now();

}  // namespace velunor
