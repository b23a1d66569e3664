/*
 * Tests the program's date-time scale, a double whose integer part counts days from 1899-12-30 and
 * whose fraction is the time of day. Values are checked converting to and from calendar parts and
 * limited to 100-01-01 .. 9999-12-31 23:59:59. They also cover leap years, whole-second
 * differences, printing and parsing Chinese and common date texts, and the clocks. Most tests are
 * tables of cases run in a loop, with the input streamed into the failure message. The zone test,
 * not built on Windows, forks a child and reports back through its exit code.
 */
#include "common/datetime.h"
#include "fixed_clock.h"

#if !defined(_WIN32)
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace velunor {
namespace {

// Hour, minute and second default to zero, so cases that only name a date stay short.
DateParts parts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateParts{y, mo, d, h, mi, s};
}

// One unit of DateTime is a day, so one second is 1/86400 of it; 86399 * kSecond gives 23:59:59.
constexpr double kSecond = 1.0 / 86400.0;

TEST(DateTimeParts, KnownValues) {
    struct Case {
        DateTime value;
        DateParts expected;
    };
    // On the negative side the integer part picks the day and the fraction's size gives the time:
    // -1.25 is 1899-12-29 plus 0.25 day, 06:00. The day 60 to 61 step shows the scale has no
    // 1900-02-29. In the midnight rounding case, -1.9999965 is day -1 (12-29) at 23:59:59.7, which
    // rounds up to midnight and carries into 12-30.
    const Case cases[] = {
        {0.0, parts(1899, 12, 30)},
        {1.0, parts(1899, 12, 31)},
        {2.5, parts(1900, 1, 1, 12)},
        {60.0, parts(1900, 2, 28)},
        {61.0, parts(1900, 3, 1)},  // 1900 is not a leap year
        {-1.0, parts(1899, 12, 29)},
        {-1.25, parts(1899, 12, 29, 6)},
        {-0.5, parts(1899, 12, 30, 12)},
        {-2.75, parts(1899, 12, 28, 18)},
        {-657434.0, parts(100, 1, 1)},
        {2958465.0, parts(9999, 12, 31)},
        {2958465.0 + 86399 * kSecond, parts(9999, 12, 31, 23, 59, 59)},
        {45413.0 + 14.5 / 24.0, parts(2024, 5, 1, 14, 30)},
        {45351.0, parts(2024, 2, 29)},
        {36585.0, parts(2000, 2, 29)},
        // Rounded to the nearest second, also across midnight and from the negative side.
        {0.5 + 0.4 * kSecond, parts(1899, 12, 30, 12, 0, 0)},
        {0.5 + 0.6 * kSecond, parts(1899, 12, 30, 12, 0, 1)},
        {1.0 - 0.4 * kSecond, parts(1899, 12, 31)},
        {-1.0 - (86400 - 0.3) * kSecond, parts(1899, 12, 30)},
        // Outside the range and not a number: limited to it.
        {-1e9, parts(100, 1, 1)},
        {1e9, parts(9999, 12, 31, 23, 59, 59)},
        {std::numeric_limits<double>::infinity(), parts(9999, 12, 31, 23, 59, 59)},
        {std::numeric_limits<double>::quiet_NaN(), parts(100, 1, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(datetime_parts(c.value), c.expected) << c.value;
    }
}

// datetime_from_parts inverts datetime_parts; 100-01-01 builds kMissingDateTime, so the missing
// value and the earliest date are one value.
TEST(DateTimeParts, BuildsTheSameValuesItReads) {
    EXPECT_EQ(datetime_from_parts(parts(1899, 12, 30)), 0.0);
    EXPECT_EQ(datetime_from_parts(parts(100, 1, 1)), kMissingDateTime);
    EXPECT_EQ(datetime_from_parts(parts(9999, 12, 31)), kLastDateTime);
    EXPECT_EQ(datetime_from_parts(parts(1899, 12, 29, 6)), -1.25);
    EXPECT_EQ(datetime_from_parts(parts(1900, 1, 1, 12)), 2.5);
}

// Every year from 100 to 9999: the first and last second of every month, and a time of day
// with every field set, convert to a value and back, and print and parse back to that value.
TEST(DateTimeParts, EveryYearConvertsBothWays) {
    // About 356,000 conversions, so ASSERT stops at the first failure instead of printing
    // thousands.
    for (int year = 100; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const int last_day = days_in_month(year, month);
            for (const DateParts p :
                 {parts(year, month, 1), parts(year, month, last_day, 23, 59, 59),
                  parts(year, month, last_day / 2, 7, 8, 9)}) {
                const DateTime value = datetime_from_parts(p);
                ASSERT_EQ(datetime_parts(value), p) << value;
                // Only 9999-12-31 with a time past midnight exceeds kLastDateTime. Text is limited
                // to 9999-12-31 00:00:00 first, so those values print as the bare date and cannot
                // round-trip.
                if (value <= kLastDateTime) {
                    ASSERT_EQ(text_to_datetime(datetime_to_text(value)), value)
                        << datetime_to_text(value);
                } else {
                    ASSERT_EQ(datetime_to_text(value), "9999年12月31日");
                }
            }
        }
    }
}

// 1900 and 100 divide by 100 but not by 400, so they are not leap years; 2000 and 400 are.
TEST(DateTime, LeapYears) {
    EXPECT_TRUE(is_leap_year(2024));
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(400));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(2023));
    EXPECT_FALSE(is_leap_year(100));
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(2100, 2), 28);
    EXPECT_EQ(days_in_month(2023, 4), 30);
    EXPECT_EQ(days_in_month(2023, 12), 31);
}

// The month is limited before the day is checked against that month's length. For example,
// 2024-0-40 becomes January, then day 31. INT32 extremes must not overflow on the way.
TEST(MakeDateTime, LimitsEachComponentToItsRange) {
    struct Case {
        int y, mo, d, h, mi, s;
        DateParts expected;
    };
    const Case cases[] = {
        {2024, 5, 1, 14, 30, 0, parts(2024, 5, 1, 14, 30, 0)},
        {2024, 5, 1, 24, 60, 60, parts(2024, 5, 1, 23, 59, 59)},
        {2024, 5, 1, -1, -5, -60, parts(2024, 5, 1, 0, 0, 0)},
        {2023, 2, 31, 0, 0, 0, parts(2023, 2, 28)},
        {2024, 2, 31, 0, 0, 0, parts(2024, 2, 29)},
        {2024, 4, 31, 0, 0, 0, parts(2024, 4, 30)},
        {2024, 13, 0, 0, 0, 0, parts(2024, 12, 1)},
        {2024, 0, 40, 0, 0, 0, parts(2024, 1, 31)},
        {50, 1, 1, 0, 0, 0, parts(100, 1, 1)},
        {10000, 12, 31, 0, 0, 0, parts(9999, 12, 31)},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, parts(100, 1, 1)},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX,
         parts(9999, 12, 31, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(datetime_parts(make_datetime(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.expected)
            << c.y << '-' << c.mo << '-' << c.d << ' ' << c.h << ':' << c.mi << ':' << c.s;
    }
}

// Gives a minus b in whole seconds, negative when a is earlier. Across zero, plain subtraction
// would be wrong: 06:00 on 12-30 is 0.25 and 18:00 on 12-29 is -1.75, a difference of 2.0 days.
// The expected 12 hours shows the count comes from calendar time.
TEST(SecondsBetween, CountsWholeSecondsFromBToA) {
    const DateTime base = make_datetime(2024, 5, 1, 14, 30, 0);
    EXPECT_EQ(seconds_between(base, base), 0);
    EXPECT_EQ(seconds_between(make_datetime(2024, 5, 1, 14, 30, 1), base), 1);
    EXPECT_EQ(seconds_between(make_datetime(2024, 5, 2, 14, 30, 0), base), 86400);
    EXPECT_EQ(seconds_between(make_datetime(2025, 5, 1, 14, 30, 0), base), 365 * 86400);
    EXPECT_LT(seconds_between(make_datetime(2024, 5, 1, 13, 30, 0), base), 0);
    EXPECT_LE(seconds_between(make_datetime(2024, 5, 1, 14, 29, 59), base), 0);
    // Across 1899-12-30, where the scale runs backwards inside each day.
    EXPECT_EQ(seconds_between(make_datetime(1899, 12, 30, 6, 0, 0),
                              make_datetime(1899, 12, 29, 18, 0, 0)),
              12 * 3600);
}

// More than 68 years ahead no longer fits 32 bits; the count must stay positive and exact.
TEST(SecondsBetween, FarAwayDueTimesStayAhead) {
    // 76 years, with 19 leap days from 2024 to 2096: 76 * 365 + 19 = 27759 days, past INT32_MAX
    // seconds (about 24855 days).
    const DateTime now = make_datetime(2024, 1, 1, 0, 0, 0);
    const DateTime far = make_datetime(2100, 1, 1, 0, 0, 0);
    const int64_t days = 27759;  // 2024-01-01 to 2100-01-01
    EXPECT_EQ(seconds_between(far, now), days * 86400);
    EXPECT_GT(seconds_between(far, now), int64_t{INT32_MAX});
    // The whole range: 2958465 - (-657434) = 3615899 days.
    EXPECT_EQ(seconds_between(kLastDateTime, kMissingDateTime), int64_t{3615899} * 86400);
    EXPECT_EQ(seconds_between(kMissingDateTime, kLastDateTime), -int64_t{3615899} * 86400);
    // NaN counts as no difference, and the infinities saturate to the int64 limits.
    EXPECT_EQ(seconds_between(std::numeric_limits<double>::quiet_NaN(), now), 0);
    EXPECT_EQ(seconds_between(std::numeric_limits<double>::infinity(), now), INT64_MAX);
    EXPECT_EQ(seconds_between(-std::numeric_limits<double>::infinity(), now), INT64_MIN);
}

// The date is printed in full; the time stops after its last nonzero field, keeping the zeros
// before it, as in 0时0分5秒.
TEST(DateTimeToText, DropsTrailingZeroFields) {
    struct Case {
        DateTime value;
        const char* expected;
    };
    const Case cases[] = {
        {make_datetime(2024, 5, 1, 14, 30, 0), "2024年5月1日14时30分"},
        {make_datetime(2024, 5, 1, 14, 0, 0), "2024年5月1日14时"},
        {make_datetime(2024, 5, 1, 0, 0, 0), "2024年5月1日"},
        {make_datetime(2024, 5, 1, 0, 0, 5), "2024年5月1日0时0分5秒"},
        {make_datetime(2024, 5, 1, 0, 7, 0), "2024年5月1日0时7分"},
        {make_datetime(2024, 12, 31, 23, 59, 59), "2024年12月31日23时59分59秒"},
        {0.0, "1899年12月30日"},
        {-1.25, "1899年12月29日6时"},
        {kMissingDateTime, "100年1月1日"},
        {kLastDateTime, "9999年12月31日"},
        // Limited to 100-01-01 00:00:00 .. 9999-12-31 00:00:00 first.
        {kLastDateTime + 0.5, "9999年12月31日"},
        {1e12, "9999年12月31日"},
        {-1e12, "100年1月1日"},
        {std::numeric_limits<double>::quiet_NaN(), "100年1月1日"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(datetime_to_text(c.value), c.expected) << c.value;
    }
}

// Any non-digit separator works, and a trailing 秒 is optional. Text after the seconds is ignored,
// even a cut UTF-8 byte.
TEST(TextToDateTime, ParsesWrittenAndCommonForms) {
    struct Case {
        const char* text;
        DateParts expected;
    };
    const Case cases[] = {
        {"2024年5月1日14时30分", parts(2024, 5, 1, 14, 30)},
        {"2024年5月1日14时30分5", parts(2024, 5, 1, 14, 30, 5)},
        {"2024年5月1日14时30分5秒", parts(2024, 5, 1, 14, 30, 5)},
        {"2024年5月1日14时30分5秒 and more", parts(2024, 5, 1, 14, 30, 5)},
        {"2024年5月1日14时30分5秒\xE5", parts(2024, 5, 1, 14, 30, 5)},
        {"2024-05-01 14:30:00", parts(2024, 5, 1, 14, 30)},
        {"2024/5/1", parts(2024, 5, 1)},
        {"2024.5.1.8.9.10", parts(2024, 5, 1, 8, 9, 10)},
        {"2024-05-01-14-30", parts(2024, 5, 1, 14, 30)},
        {"20240501", parts(2024, 5, 1)},  // digit counts split the fields
        {"2024年2月29日", parts(2024, 2, 29)},
        {"2000年2月29日", parts(2000, 2, 29)},
        {"100年1月1日", parts(100, 1, 1)},
        {"9999年12月31日23时59分59秒", parts(9999, 12, 31, 23, 59, 59)},
        // Full-width digits and separators, and the ideographic space.
        {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94\xEF\xBC\x8F\xEF\xBC\x95\xEF\xBC\x8F"
         "\xEF\xBC\x91\xE3\x80\x80\xEF\xBC\x98\xEF\xBC\x9A\xEF\xBC\x90\xEF\xBC\x95",
         parts(2024, 5, 1, 8, 5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(datetime_parts(text_to_datetime(c.text)), c.expected) << c.text;
    }
}

// Unlike make_datetime, these give kMissingDateTime instead of a limited date. make_datetime(2023,
// 2, 29) would give 2-28, while the text 2023年2月29日 fails.
TEST(TextToDateTime, TextsThatDoNotParseGiveTheMissingValue) {
    const char* const texts[] = {
        "",
        "   ",
        "abc",
        "2024年13月1日",
        "2023年2月29日",
        "1900年2月29日",
        "2024年5月1日25时",
        "2024年5月1日14时60分",
        "2024年5月1日14时30分60秒",
        "2024年5月1日14时30分5X",
        "2024年4月31日",
        "2024年0月1日",
        "2024年5月0日",
        "99年1月1日",
        "12345年1月1日",
        "2024年5月1日 14时",
        "2024 5 1",
        "-2024-5-1",
    };
    for (const char* text : texts) {
        EXPECT_EQ(text_to_datetime(text), kMissingDateTime) << text;
    }
}

// A reading has no fraction of a second: it survives a round trip through whole seconds unchanged.
// Two readings may be up to 2 seconds apart.
TEST(Clock, SystemClockGivesWholeSeconds) {
    const SystemClock clock;
    const DateTime now = clock.now();
    EXPECT_EQ(seconds_to_datetime(datetime_to_seconds(now)), now);
    EXPECT_GT(now, make_datetime(2020, 1, 1, 0, 0, 0));
    EXPECT_LE(seconds_between(clock.now(), now), 2);
}

// The system's zone changes while the program runs: the next reading of the clock is in the new
// zone. In a child process with a mount namespace of its own, a file of its own is mounted
// over /etc/localtime and rewritten from UTC to UTC+9. (On Windows GetLocalTime answers in the
// zone the system has at that moment, and no test can change it.)
#if !defined(_WIN32)
TEST(Clock, SystemClockFollowsAChangeOfTheSystemsZone) {
    namespace fs = std::filesystem;
    const fs::path utc = "/usr/share/zoneinfo/UTC";
    const fs::path tokyo = "/usr/share/zoneinfo/Asia/Tokyo";
    // unshare and mount need root; without the zone files the child would have nothing to switch
    // between.
    if (geteuid() != 0 || !fs::exists(utc) || !fs::exists(tokyo) || !fs::exists("/etc/localtime")) {
        GTEST_SKIP() << "needs root and the zone files";
    }
    // The new mount namespace and the bind mount stay in the child. Exit code 77 means the set-up
    // failed and turns into a skip below.
    const pid_t pid = fork();
    if (pid == 0) {
        char pattern[] = "/tmp/velunor-zone-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        // Only the unique name from mkstemp is needed; copy_file writes the contents.
        close(fd);
        const fs::path zone = pattern;
        fs::copy_file(utc, zone, fs::copy_options::overwrite_existing);
        if (mount(zone.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr) != 0) {
            fs::remove(zone);
            _exit(77);
        }
        // With TZ set, local time would follow the variable instead of /etc/localtime.
        unsetenv("TZ");  // NOLINT(concurrency-mt-unsafe): one thread in the child
        const SystemClock clock;
        const DateTime before = clock.now();
        // The same file, new contents and a new time stamp, as an update of the zone leaves it.
        fs::copy_file(tokyo, zone, fs::copy_options::overwrite_existing);
        // The access time is set to now, and the change time a minute ahead. That way it differs
        // from the first copy's time stamp even when both copies fall in the same second.
        const timespec later[2] = {{0, UTIME_NOW}, {std::time(nullptr) + 60, 0}};
        utimensat(AT_FDCWD, zone.c_str(), later, 0);
        const DateTime after = clock.now();
        fs::remove(zone);
        // Tokyo is UTC+9 with no daylight saving, so the local reading jumps 9 hours; 2 seconds
        // allow for the time between readings.
        const int64_t moved = seconds_between(after, before);
        _exit(moved >= 9 * 3600 && moved <= 9 * 3600 + 2 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A crashed or signalled child fails here rather than being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "cannot mount in a namespace of its own";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the clock stayed in the old zone";
}
#endif

// advance takes seconds and carries across midnight. From -1.25 (12-29 06:00), six hours later is
// 12:00, which is -1.5, because negative days grow in size through the day.
TEST(Clock, FixedClockMovesOnlyWhenTold) {
    FixedClock clock;
    clock.set(2024, 5, 1, 23, 59, 59);
    EXPECT_EQ(clock.now(), make_datetime(2024, 5, 1, 23, 59, 59));
    clock.advance(1);
    EXPECT_EQ(clock.now(), make_datetime(2024, 5, 2, 0, 0, 0));
    clock.advance(-86400);
    EXPECT_EQ(clock.now(), make_datetime(2024, 5, 1, 0, 0, 0));
    clock.set(-1.25);
    clock.advance(int64_t{6} * 3600);
    EXPECT_EQ(clock.now(), -1.5);  // 1899-12-29 12:00
}

}  // namespace
}  // namespace velunor
