#include "system/local_time.h"

#include <ctime>

namespace velunor {

std::optional<LocalTime> local_time_now() {
    // localtime_r keeps the zone it read first; tzset reads the system's zone again when its
    // file has changed (a change in the settings, a journey), for the price of one stat.
    tzset();
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<LocalTime> local_time_at(int64_t instant) {
    tzset();  // localtime_r need not notice a change of the zone by itself
    const auto seconds = static_cast<std::time_t>(instant);
    std::tm local{};
    if (static_cast<int64_t>(seconds) != instant || localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace velunor
