// The wait on Windows: a waitable timer for the due time, and the thread's message queue, which
// also carries the queue's signal, in one MsgWaitForMultipleObjects.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "system/wait.h"
#include "system/wait_native.h"

namespace velunor {

namespace {

// The message that tells the owning thread tasks are queued.
constexpr UINT kTaskMessage = WM_APP + 42;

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
        if (msg.hwnd == nullptr && msg.message == kTaskMessage) {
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

TaskQueue::TaskQueue() : wake_signal_(0) {}

TaskQueue::~TaskQueue() = default;

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // A message per task: a message taken by someone else's message loop costs no task, as the
    // next one runs them all. Before the first wait there is nobody to tell: the wait looks.
    if (const auto owner = static_cast<DWORD>(wake_signal()); owner != 0) {
        PostThreadMessageW(owner, kTaskMessage, 0, 0);
    }
}

void TaskQueue::clear_signal() {
    // Each message is taken by the loop that dispatches it: nothing is left to reset.
}

WaitEnd wait_for_due_time(int64_t due, TaskQueue& queue) {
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
    // Tasks and messages already queued run first: the wait wakes only for new messages. A
    // thread gets its message queue on its first call that needs one: it is made before later
    // posts are sent to it.
    MSG msg{};
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    const bool tasks_waiting =
        queue.attach_wake_signal(static_cast<std::intptr_t>(GetCurrentThreadId()));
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

}  // namespace velunor
