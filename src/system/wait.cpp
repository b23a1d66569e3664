// What the wait does the same on every system: the due time of a wait, the queue's tasks. The
// wait itself is each system's own (wait_posix.cpp, wait_win32.cpp).
#include "system/wait.h"

#include <limits>
#include <optional>
#include <utility>

#include "system/wait_native.h"

namespace velunor {

namespace {

double milliseconds_per_count(int32_t unit) {
    switch (unit) {
        case kWaitMilliseconds:
            return 1.0;
        case kWaitSeconds:
            return 1000.0;
        case kWaitMinutes:
            return 60000.0;
        case kWaitHours:
            return 3600000.0;
        case kWaitDays:
            return 86400000.0;
        default:
            return static_cast<double>(unit);
    }
}

}  // namespace

int64_t wait_due_time(int32_t count, int32_t unit) {
    if (unit == kWaitMicroseconds) {
        return static_cast<int64_t>(count) * -10;
    }
    const double due = static_cast<double>(count) * milliseconds_per_count(unit) * -10000.0;
    // 2^63 is exact as a double; a product at or beyond it has no int64_t value, so the wait
    // becomes the longest one that has.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (due >= kTwoTo63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (due <= -kTwoTo63) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(due);  // truncates toward zero
}

namespace {

// The due time of a wait that has one: none when count is below 1, and none for a due time that
// is already past (only a negative unit code gives one).
std::optional<int64_t> due_time_to_wait_for(int32_t count, int32_t unit) {
    if (count < 1) {
        return std::nullopt;
    }
    const int64_t due = wait_due_time(count, unit);
    if (due >= 0) {
        return std::nullopt;
    }
    return due;
}

}  // namespace

int TaskQueue::run_pending() {
    clear_signal();
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        task();
    }
    return static_cast<int>(tasks.size());
}

bool TaskQueue::take_end_request() {
    return std::exchange(end_requested_, false);
}

bool TaskQueue::attach_wake_signal(std::intptr_t signal) {
    wake_signal_.store(signal);
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

WaitEnd responsive_wait(int32_t count, int32_t unit, TaskQueue& queue) {
    const std::optional<int64_t> due = due_time_to_wait_for(count, unit);
    if (!due) {
        return WaitEnd::at_once;
    }
    return wait_for_due_time(*due, queue);
}

}  // namespace velunor
