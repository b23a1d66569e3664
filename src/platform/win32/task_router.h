// Tasks for the window thread, posted from any thread: a message-only window runs them in the
// order they came, on the window thread, from whatever message loop is running there.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace velunor::win32 {

class TaskRouter {
  public:
    // On the window thread.
    explicit TaskRouter(HINSTANCE instance);
    ~TaskRouter();
    TaskRouter(const TaskRouter&) = delete;
    TaskRouter& operator=(const TaskRouter&) = delete;

    // Any thread. After close() tasks are dropped.
    void post(std::function<void()> task);
    // Runs what has been posted so far (the window's message does this).
    void run();
    // Drops what is queued and takes no more.
    void close();

  private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool posted_ = false;
    bool closed_ = false;
};

}  // namespace velunor::win32
