#include "system/local_time.h"

#include <windows.h>

namespace velunor {

std::optional<LocalTime> local_time_now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return LocalTime{local.wYear, local.wMonth,  local.wDay,
                     local.wHour, local.wMinute, local.wSecond};
}

}  // namespace velunor
