// The conversion of a local date and time to an instant, the same on every system: it asks only
// what the local time is at a given instant (local_time_posix.cpp, local_time_win32.cpp).
#include "system/local_time.h"
#include "system/civil_days.h"

namespace velunor {

namespace {

// The local time as seconds on a straight line, as if the zone were UTC.
int64_t wall_seconds(const LocalTime& t) {
    return days_from_civil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
           int64_t{t.minute} * 60 + t.second;
}

// The wall clock's lead over UTC at an instant.
std::optional<int64_t> offset_at(int64_t instant) {
    const std::optional<LocalTime> local = local_time_at(instant);
    if (!local) {
        return std::nullopt;
    }
    return wall_seconds(*local) - instant;
}

}  // namespace

std::optional<int64_t> local_time_to_instant(const LocalTime& local) {
    constexpr int64_t kDay = 86400;
    const int64_t wall = wall_seconds(local);
    // The offsets the zone has around that date: a day before, at, and a day after. Each is
    // tried; the earliest instant that shows the wanted wall time wins.
    const std::optional<int64_t> before = offset_at(wall - kDay);
    const std::optional<int64_t> middle = offset_at(wall);
    const std::optional<int64_t> after = offset_at(wall + kDay);
    if (!before || !middle || !after) {
        return std::nullopt;
    }
    std::optional<int64_t> found;
    for (const int64_t offset : {*before, *middle, *after}) {
        const int64_t instant = wall - offset;
        const std::optional<int64_t> shown = offset_at(instant);
        if (shown && instant + *shown == wall && (!found || instant < *found)) {
            found = instant;
        }
    }
    if (found || *after <= *before) {
        return found;
    }
    // The wall time lies in a gap: the clock jumped over it. Read with the offset before the
    // jump it falls after the jump, with the offset after it before the jump; the jump itself,
    // the first instant whose wall time is not earlier, lies between.
    int64_t low = wall - *after;    // shows an earlier wall time
    int64_t high = wall - *before;  // shows a later one
    while (high - low > 1) {
        const int64_t mid = low + (high - low) / 2;
        const std::optional<int64_t> shown = offset_at(mid);
        if (!shown) {
            return std::nullopt;
        }
        (mid + *shown >= wall ? high : low) = mid;
    }
    return high;
}

}  // namespace velunor
