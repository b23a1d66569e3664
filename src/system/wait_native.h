// The system's half of responsive_wait, for wait.cpp: wait_posix.cpp and wait_win32.cpp each
// give it.
#pragma once

#include <cstdint>

#include "system/wait.h"

namespace velunor {

// Waits until the due time `due` (negative: 100-nanosecond intervals from now) on a one-shot
// timer, running the queue's tasks as they arrive, as responsive_wait describes.
WaitEnd wait_for_due_time(int64_t due, TaskQueue& queue);

}  // namespace velunor
