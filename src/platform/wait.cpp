#include "platform/wait.h"

#include <limits>
#include <optional>
#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include <chrono>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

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

#if !defined(_WIN32)

namespace {

constexpr int64_t kIntervalsPerSecond = 10'000'000;  // 100-nanosecond intervals
constexpr long kNanosPerSecond = 1'000'000'000;

// The length of a negative (relative) due time.
timespec length_of(int64_t due) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(-(due / kIntervalsPerSecond));
    t.tv_nsec = static_cast<long>(-(due % kIntervalsPerSecond) * 100);
    return t;
}

timespec monotonic_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec add(timespec a, const timespec& b) {
    a.tv_sec += b.tv_sec;
    a.tv_nsec += b.tv_nsec;
    if (a.tv_nsec >= kNanosPerSecond) {
        a.tv_nsec -= kNanosPerSecond;
        ++a.tv_sec;
    }
    return a;
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// b - a, for a before b.
timespec difference(const timespec& a, const timespec& b) {
    timespec d{b.tv_sec - a.tv_sec, b.tv_nsec - a.tv_nsec};
    if (d.tv_nsec < 0) {
        d.tv_nsec += kNanosPerSecond;
        --d.tv_sec;
    }
    return d;
}

// Runs the tasks that woke the wait; true when one of them asked the wait to end.
bool run_tasks(TaskQueue& queue) {
    queue.run_pending();
    return queue.take_end_request();
}

// The wait without a timer: sleeps until the deadline (CLOCK_MONOTONIC), still running tasks when
// the queue can signal. Any failure of the poll turns it into a plain sleep to the deadline.
WaitEnd sleep_until(const timespec& deadline, TaskQueue& queue) {
    pollfd signal{queue.signal_fd(), POLLIN, 0};
    nfds_t watched = signal.fd >= 0 ? 1 : 0;
    for (;;) {
        const timespec now = monotonic_now();
        if (!before(now, deadline)) {
            return WaitEnd::due;
        }
        const timespec left = difference(now, deadline);
        const int ready = ppoll(&signal, watched, &left, nullptr);
        if (ready < 0 && errno != EINTR) {
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            return WaitEnd::due;
        }
        if (ready > 0) {
            if ((signal.revents & POLLIN) != 0) {
                if (run_tasks(queue)) {
                    return WaitEnd::ended_by_task;
                }
            } else {
                watched = 0;  // an error on the descriptor: stop watching it rather than spin
            }
        }
    }
}

// The wait on an armed timer: sleeps in poll until the timer fires, running tasks whenever the
// queue signals. The timer keeps its due time throughout.
WaitEnd wait_on_timer(int timer, const timespec& deadline, TaskQueue& queue) {
    pollfd fds[2] = {{timer, POLLIN, 0}, {queue.signal_fd(), POLLIN, 0}};
    nfds_t watched = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, watched, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return sleep_until(deadline, queue);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return WaitEnd::due;
        }
        if (fds[0].revents != 0) {
            return sleep_until(deadline, queue);
        }
        if (watched == 2 && fds[1].revents != 0) {
            if ((fds[1].revents & POLLIN) == 0) {
                watched = 1;  // an error on the queue's descriptor: wait on the timer alone
            } else if (run_tasks(queue)) {
                return WaitEnd::ended_by_task;
            }
        }
    }
}

}  // namespace

TaskQueue::TaskQueue() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TaskQueue::~TaskQueue() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    if (fd_ >= 0) {
        const uint64_t one = 1;
        // A full counter (EAGAIN) still leaves the descriptor readable, so the result can go.
        [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
    }
}

void TaskQueue::clear_signal() {
    if (fd_ >= 0) {
        // Reset before the tasks are taken: a task posted after that signals afresh.
        uint64_t signalled = 0;
        [[maybe_unused]] const ssize_t got = read(fd_, &signalled, sizeof signalled);
    }
}

WaitEnd responsive_wait(int32_t count, int32_t unit, TaskQueue& queue) {
    const std::optional<int64_t> due_time = due_time_to_wait_for(count, unit);
    if (!due_time) {
        return WaitEnd::at_once;
    }
    const int64_t due = *due_time;
    const timespec length = length_of(due);
    const timespec deadline = add(monotonic_now(), length);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    bool armed = false;
    if (timer >= 0) {
        itimerspec once{};  // no interval: fires once
        once.it_value = length;
        armed = timerfd_settime(timer, 0, &once, nullptr) == 0;
    }
    const WaitEnd end =
        armed ? wait_on_timer(timer, deadline, queue) : sleep_until(deadline, queue);
    if (timer >= 0) {
        close(timer);
    }
    return end;
}

#else  // Windows

namespace {

// Every kind of input and message but raw input.
constexpr DWORD kWakeMask = 0xFF;

// What dispatching the thread's messages came to.
struct Dispatched {
    bool end_requested = false;  // a task asked the wait to end
};

// Retrieves and dispatches every message in the thread's queue. The queue's tasks run when
// their signal comes up. A quit message is taken out so that it cannot wake the wait again and
// again; its exit code is kept in quit_code and the caller posts it back before returning.
Dispatched dispatch_messages(TaskQueue& queue, std::optional<int>& quit_code) {
    Dispatched result;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_code = static_cast<int>(msg.wParam);
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == TaskQueue::kTaskMessage) {
            queue.run_pending();
            if (queue.take_end_request()) {
                result.end_requested = true;
                return result;
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return result;
}

// The milliseconds left until the deadline, rounded up so that a wait never ends early.
DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // INFINITE is 0xFFFFFFFF: a longer wait goes in steps of just under 50 days.
    return ms >= static_cast<int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

TaskQueue::TaskQueue() = default;

TaskQueue::~TaskQueue() = default;

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // A message per task: a message taken by someone else's message loop costs no task, as the
    // next one runs them all. Before the first wait there is nobody to tell: the wait looks.
    if (const DWORD owner = owner_thread_.load(); owner != 0) {
        PostThreadMessageW(owner, kTaskMessage, 0, 0);
    }
}

bool TaskQueue::attach_to_current_thread() {
    // A thread gets its message queue on its first call that needs one: make it before anyone
    // posts to it.
    MSG msg{};
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    owner_thread_.store(GetCurrentThreadId());
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

void TaskQueue::clear_signal() {
    // Each message is taken by the loop that dispatches it: nothing is left to reset.
}

WaitEnd responsive_wait(int32_t count, int32_t unit, TaskQueue& queue) {
    const std::optional<int64_t> due_time = due_time_to_wait_for(count, unit);
    if (!due_time) {
        return WaitEnd::at_once;
    }
    const int64_t due = *due_time;
    // The same length on the steady clock, for the wait without a timer. 100-ns intervals.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>(-due));

    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    bool armed = false;
    if (timer != nullptr) {
        LARGE_INTEGER due_time{};
        due_time.QuadPart = due;
        armed = SetWaitableTimer(timer, &due_time, 0, nullptr, nullptr, FALSE) != 0;
    }

    std::optional<int> quit_code;
    WaitEnd end = WaitEnd::due;
    // Tasks and messages already queued run first: the wait wakes only for new messages.
    const bool tasks_waiting = queue.attach_to_current_thread();
    if (tasks_waiting) {
        queue.run_pending();
    }
    if ((tasks_waiting && queue.take_end_request()) ||
        dispatch_messages(queue, quit_code).end_requested) {
        end = WaitEnd::ended_by_task;
    } else {
        for (;;) {
            // Without a timer, a plain wait for messages up to the deadline takes its place.
            const DWORD result =
                armed ? MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, kWakeMask)
                      : MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds_until(deadline),
                                                  kWakeMask);
            if (armed && result == WAIT_OBJECT_0) {
                break;
            }
            if (!armed && std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            if (result == WAIT_FAILED) {
                // Neither the timer nor the message queue can be waited on: sleep to the
                // deadline rather than spin.
                while (std::chrono::steady_clock::now() < deadline) {
                    Sleep(milliseconds_until(deadline));
                }
                break;
            }
            if (dispatch_messages(queue, quit_code).end_requested) {
                end = WaitEnd::ended_by_task;
                break;
            }
        }
    }
    if (timer != nullptr) {
        CloseHandle(timer);
    }
    if (quit_code) {
        PostQuitMessage(*quit_code);
    }
    return end;
}

#endif

}  // namespace velunor
