// The system's local date and time.
#pragma once

#include <cstdint>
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

// The local date and time at an instant (seconds since 1970-01-01 00:00:00 UTC) in the system's
// current time zone; none outside the range the system can tell.
std::optional<LocalTime> local_time_at(int64_t instant);

// The instant (seconds since 1970-01-01 00:00:00 UTC) at which the system's current time zone
// shows the local date and time, by the zone's rules at that date. A local time the zone skips
// (inside the hour a spring-forward switch leaves out) gives the first instant after the gap; one
// the zone shows twice (the hour repeated at a fall-back switch) gives the first of the two.
// None outside the range the system can tell.
std::optional<int64_t> local_time_to_instant(const LocalTime& local);

}  // namespace velunor
