/*
 * Runs tasks posted from any thread on the window thread, through a message-only window. post()
 * queues a task under the mutex and posts the private message only when none is pending. The
 * window procedure answers that message with run(), which drains the queue. close() empties the
 * queue and refuses new tasks, and the destructor calls it before destroying the window.
 */
#include "platform/win32/task_router.h"

namespace velunor::win32 {

namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr const wchar_t* kRouterClass = L"VelunorTasks";

}  // namespace

TaskRouter::TaskRouter(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TaskRouter::procedure;
    wc.hInstance = instance;
    wc.lpszClassName = kRouterClass;
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, kRouterClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
    // The procedure finds the router through this pointer; a message arriving before it is set
    // finds null and runs nothing.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));  // NOLINT
}

TaskRouter::~TaskRouter() {
    close();
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
}

void TaskRouter::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    tasks_.push_back(std::move(task));
    // One message stands for every task queued until it has been handled.
    if (!posted_) {
        // If posting fails, posted_ stays false, so the next post() tries again.
        posted_ = PostMessageW(hwnd_, kRunTasks, 0, 0) != FALSE;
    }
}

void TaskRouter::run() {
    std::deque<std::function<void()>> due;
    {
        const std::lock_guard lock(mutex_);
        // The tasks run outside the lock, so a task may call post() without deadlocking. What it
        // posts waits for the next message, because posted_ is cleared here.
        due.swap(tasks_);
        posted_ = false;
    }
    for (auto& task : due) {
        task();
    }
}

void TaskRouter::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    tasks_.clear();
}

LRESULT CALLBACK TaskRouter::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunTasks) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        if (auto* router = reinterpret_cast<TaskRouter*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            router->run();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace velunor::win32
