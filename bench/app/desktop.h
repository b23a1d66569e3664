// The private desktop of the whole-program benchmark (bench_app.cpp): a display with the openbox
// window manager and a trayer notification area (scripts/private-display), the programs started
// on it, and the waits for their windows.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "private_display.h"

namespace velunor::bench_app {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kMapTimeout = std::chrono::seconds(30);

struct Program {
    const char* label;
    std::string path;
    std::string title;  // the caption of its window
    std::string cwd;
};

// Throws the message as a std::runtime_error, which ends the benchmark.
[[noreturn]] void fail(const std::string& what);

struct Ended {
    int status = 0;
    long maxrss_kib = 0;
};

// Sends SIGTERM and waits for the end.
Ended terminate(pid_t pid);

// The private display and the helpers that make it a desktop.
class Desktop {
  public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts a program on this display.
    pid_t start(const std::string& path, const std::string& cwd = {}) const;

    // Starts xtrace as a display of its own that passes every request on to this one and logs
    // it; returns its process, or -1 when it does not come up.
    pid_t start_trace(const fs::path& log, std::string& display) const;

    // Starts a program on another display (xtrace's) with the environment of this one.
    pid_t start_on(const std::string& display, const std::vector<std::string>& args,
                   const std::string& cwd) const;

    pid_t server() const { return private_.server; }
    const std::string& name() const { return name_; }

    // Starts a compositing manager, "xcompmgr" or "picom" (its XRender backend, which works on
    // Xvfb, and no configuration file), and waits until it owns the screen's compositing
    // selection, _NET_WM_CM_S<screen>: until it really composites. Fails when it does not.
    pid_t start_compositor(const std::string& which);

    // Ends a compositing manager and waits until the selection has no owner.
    void stop_compositor(pid_t pid);

    // Drops the events queued so far.
    void drain();

    // Waits until a viewable window with the title exists; checks at every map on the screen.
    bool wait_for_window(const std::string& title, Clock::time_point deadline);

    // Waits until the window that wait_for_window found shows its first frame: until a band of
    // it across the middle of the clock holds a pixel that is not the black of the root window
    // (both programs draw their window's text there; before that the screen shows the root
    // through the window, which neither program gives a background of the server's own).
    bool wait_for_first_frame(Clock::time_point deadline);

  private:
    template <typename Ready>
    void wait_until(const char* what, Ready ready) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!ready()) {
            if (Clock::now() > deadline) {
                fail(std::string(what) + " did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    bool has_tray();
    bool composited();
    std::string title_of(Window w);
    bool viewable_with_title(Window w, const std::string& title, int depth);

    velunor::harness::PrivateDisplay private_;
    int number_ = 0;
    std::string name_;
    std::vector<std::string> env_;
    Display* display_ = nullptr;
    Window root_ = None;
    Window found_ = None;  // the last window wait_for_window found
};

}  // namespace velunor::bench_app
