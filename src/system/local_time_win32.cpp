#include "system/local_time.h"

#include <windows.h>

namespace velunor {

std::optional<LocalTime> local_time_now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return LocalTime{local.wYear, local.wMonth,  local.wDay,
                     local.wHour, local.wMinute, local.wSecond};
}

std::optional<LocalTime> local_time_at(int64_t instant) {
    // FILETIME counts 100 ns steps from 1601-01-01 UTC, 11644473600 s before 1970.
    constexpr int64_t kEpochGap = 11644473600;
    constexpr int64_t kLast = 910692730085;  // 30827-12-31 23:59:59, the last SYSTEMTIME
    if (instant < -kEpochGap || instant > kLast) {
        return std::nullopt;
    }
    const auto ticks = static_cast<uint64_t>(instant + kEpochGap) * 10000000ULL;
    FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFFULL), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // With no zone given: the current zone, its switches on their dates in that year.
    if (FileTimeToSystemTime(&file, &utc) == 0 ||
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) == 0) {
        return std::nullopt;
    }
    return LocalTime{local.wYear, local.wMonth,  local.wDay,
                     local.wHour, local.wMinute, local.wSecond};
}

}  // namespace velunor
