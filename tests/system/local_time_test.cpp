// Local times to instants and back, across daylight-saving switches.
#include "system/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "temp_dir.h"

namespace velunor {
namespace {

bool same(const LocalTime& a, const LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// Windows takes its zone from the system's settings, not from TZ: there the cases below run in
// whatever zone the system has, and only the round trip is checked.
#if !defined(_WIN32)
TEST(LocalTime, SwitchDaysInBerlinGiveTheTrueInstants) {
    const test::ScopedEnv zone("TZ", "Europe/Berlin");
    struct Case {
        const char* what;
        LocalTime local;
        int64_t instant;  // seconds since 1970 UTC
    };
    const Case cases[] = {
        {"last second before spring forward", {2024, 3, 31, 1, 59, 59}, 1711846799},
        {"skipped: the first valid time after", {2024, 3, 31, 2, 30, 0}, 1711846800},
        {"skipped, its first second", {2024, 3, 31, 2, 0, 0}, 1711846800},
        {"after spring forward", {2024, 3, 31, 4, 0, 0}, 1711850400},
        {"repeated at fall back: the first", {2024, 10, 27, 2, 30, 0}, 1729989000},
        {"after fall back", {2024, 10, 27, 4, 0, 0}, 1729998000},
        {"winter", {2024, 1, 15, 12, 0, 0}, 1705316400},
        {"summer", {2024, 7, 15, 12, 0, 0}, 1721037600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(local_time_to_instant(c.local), c.instant);
    }
}
#endif

// In the system's own zone, whatever it is: every local time read at an instant leads back to
// that instant, or to the earlier one that shows the same local time.
TEST(LocalTime, LocalTimesLeadBackToTheirInstants) {
    const int64_t start = 1704067200;  // 2024-01-01 00:00:00 UTC
    for (int64_t instant = start; instant < start + 2 * 366 * 86400; instant += 7 * 3600 + 13) {
        const std::optional<LocalTime> local = local_time_at(instant);
        ASSERT_TRUE(local.has_value());
        const std::optional<int64_t> back = local_time_to_instant(*local);
        ASSERT_TRUE(back.has_value()) << instant;
        EXPECT_LE(*back, instant);
        EXPECT_GE(*back, instant - 3 * 3600);
        const std::optional<LocalTime> again = local_time_at(*back);
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(same(*again, *local)) << instant;
    }
}

}  // namespace
}  // namespace velunor
