// The wait on Linux: a timerfd for the due time, and the queue's eventfd, in one poll.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>

#include "system/wait.h"
#include "system/wait_native.h"

namespace velunor {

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
WaitEnd sleep_until(const timespec& deadline, int signal_fd, TaskQueue& queue) {
    pollfd signal{signal_fd, POLLIN, 0};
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
WaitEnd wait_on_timer(int timer, const timespec& deadline, int signal_fd, TaskQueue& queue) {
    pollfd fds[2] = {{timer, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    nfds_t watched = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, watched, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return sleep_until(deadline, signal_fd, queue);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return WaitEnd::due;
        }
        if (fds[0].revents != 0) {
            return sleep_until(deadline, signal_fd, queue);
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

TaskQueue::TaskQueue() : wake_signal_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TaskQueue::~TaskQueue() {
    if (const auto fd = static_cast<int>(wake_signal()); fd >= 0) {
        close(fd);
    }
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    if (const auto fd = static_cast<int>(wake_signal()); fd >= 0) {
        const uint64_t one = 1;
        // A full counter (EAGAIN) still leaves the descriptor readable, so the result can go.
        [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
    }
}

void TaskQueue::clear_signal() {
    if (const auto fd = static_cast<int>(wake_signal()); fd >= 0) {
        // Reset before the tasks are taken: a task posted after that signals afresh.
        uint64_t signalled = 0;
        [[maybe_unused]] const ssize_t got = read(fd, &signalled, sizeof signalled);
    }
}

WaitEnd wait_for_due_time(int64_t due, TaskQueue& queue) {
    const timespec length = length_of(due);
    const timespec deadline = add(monotonic_now(), length);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    bool armed = false;
    if (timer >= 0) {
        itimerspec once{};  // no interval: fires once
        once.it_value = length;
        armed = timerfd_settime(timer, 0, &once, nullptr) == 0;
    }
    const auto signal_fd = static_cast<int>(queue.wake_signal());
    const WaitEnd end = armed ? wait_on_timer(timer, deadline, signal_fd, queue)
                              : sleep_until(deadline, signal_fd, queue);
    if (timer >= 0) {
        close(timer);
    }
    return end;
}

}  // namespace velunor
