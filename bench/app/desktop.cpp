/*
 * Runs the benchmark's private X desktop and the processes started on it. The constructor starts a
 * display with a window manager, a notification area and a plain black root, then opens one Xlib
 * connection to it and builds the environment that children get; every later call uses that
 * connection and environment. Programs are forked through spawn with their output discarded, and
 * terminate reaps them. wait_for_window records the window it finds in found_, which
 * wait_for_first_frame then samples, so the two must be called in that order.
 */
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace velunor::bench_app {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

namespace {

// The pointers point into the strings of `texts`, so that vector must outlive any use of the
// result; the trailing null ends the list as execvpe expects.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& t : texts) {
        out.push_back(const_cast<char*>(t.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// The environment of this process with the variables named in `set` replaced and those in
// `drop` removed.
std::vector<std::string> environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& drop) {
    // Each name is compared without its value: an entry of `set` such as "DISPLAY=:7" hides the
    // inherited "DISPLAY=:0", and a bare name in `drop` such as "WAYLAND_DISPLAY" has no '=', so
    // its whole text is the name.
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const auto named = [&](const std::string& s) { return s.substr(0, s.find('=')) == name; };
        if (std::none_of(set.begin(), set.end(), named) &&
            std::none_of(drop.begin(), drop.end(), named)) {
            out.push_back(entry);
        }
    }
    // The entries of `set` go after the inherited ones, so each named variable appears exactly
    // once.
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

// Starts args[0] with stdout and stderr discarded, in the given environment; keep_fd stays open
// in the child.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd = {}, int keep_fd = -1) {
    // Both arrays are built before fork, so the child only needs the system calls that follow.
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed");
    }
    if (pid == 0) {
        // Stdin is redirected too, so a child never reads the benchmark's terminal.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        if (keep_fd >= 0) {
            // Clearing the descriptor's flags drops close-on-exec, so this one descriptor survives
            // the exec.
            fcntl(keep_fd, F_SETFD, 0);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            // Exit status 127 covers both a failed chdir and a failed exec, and _exit skips the
            // parent's atexit handlers and stream flushes in the copied process.
            _exit(127);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Returning 0 lets Xlib go on after an error instead of ending the process, as its default handler
// does; windows can disappear between XQueryTree and the property reads that follow.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

Ended terminate(pid_t pid) {
    // The wait blocks until the process ends, which also reaps it; when wait4 fails the result
    // keeps status 0 and maxrss_kib 0.
    kill(pid, SIGTERM);
    Ended ended;
    rusage usage{};
    if (wait4(pid, &ended.status, 0, &usage) == pid) {
        ended.maxrss_kib = usage.ru_maxrss;
    }
    return ended;
}
// -br makes the root window plain black, which wait_for_first_frame relies on.
Desktop::Desktop()
    : private_(velunor::harness::start_private_display({"--wm", "--tray", "--xvfb", "-br"})) {
    if (private_.launcher < 0) {
        fail("the private display did not start");
    }
    name_ = private_.name;
    // The name has the form ":N", so skipping the colon leaves the number, for example ":99" gives
    // 99.
    number_ = std::atoi(name_.c_str() + 1);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        fail("cannot open " + name_);
    }
    XSetErrorHandler(ignore_x_errors);
    root_ = DefaultRootWindow(display_);
    // The children see this display, use Qt's X11 backend and lose any Wayland display, so they
    // are sure to come up on this X server.
    env_ = environment({"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"}, {"WAYLAND_DISPLAY"});
    wait_until("the notification area", [&] { return has_tray(); });
    // Input is selected only after the tray is up, and on the root only, so MapNotify arrives for
    // the root's direct children, which are the window manager's frames.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
}

Desktop::~Desktop() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    // The connection is closed before the server it talks to is stopped.
    velunor::harness::stop_private_display(private_);
}

pid_t Desktop::start(const std::string& path, const std::string& cwd) const {
    return spawn({path}, env_, cwd);
}

pid_t Desktop::start_trace(const fs::path& log, std::string& display) const {
    // Tries up to 49 display numbers above this one, for example :100 to :148 when this is :99,
    // skipping any whose socket or lock file is taken.
    for (int n = number_ + 1; n < number_ + 50; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            continue;
        }
        display = ":" + std::to_string(n);
        const pid_t pid =
            spawn({"xtrace", "-n", "-k", "-m", "4", "-d", name_, "-D", display, "-o", log.string()},
                  env_);
        // xtrace gets up to 200 checks 20 ms apart, about four seconds, to create its socket;
        // otherwise it is ended and the next number is tried.
        for (int i = 0; i < 200 && !fs::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fs::exists(socket)) {
            return pid;
        }
        terminate(pid);
    }
    return -1;
}

pid_t Desktop::start_on(const std::string& display, const std::vector<std::string>& args,
                        const std::string& cwd) const {
    std::vector<std::string> env = env_;
    for (auto& e : env) {
        // env_ always holds the single DISPLAY entry that environment appended, so only that one
        // is rewritten.
        if (e.rfind("DISPLAY=", 0) == 0) {
            e = "DISPLAY=" + display;
        }
    }
    return spawn(args, env, cwd);
}

void Desktop::drain() {
    // XSync first makes the server deliver everything pending, so the loop also drops events still
    // in flight.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
    }
}

bool Desktop::wait_for_window(const std::string& title, Clock::time_point deadline) {
    for (;;) {
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            // Any map on the screen triggers a full search from the root, because the mapped frame
            // and the titled client window inside it differ.
            if (e.type == MapNotify && viewable_with_title(root_, title, 0)) {
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return viewable_with_title(root_, title, 0);
        }
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        // Each sleep lasts at most 100 ms, so the deadline is checked at least that often even
        // when no event comes.
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

bool Desktop::wait_for_first_frame(Clock::time_point deadline) {
    Window child = None;
    int x = 0;
    int y = 0;
    XWindowAttributes a{};
    // XTranslateCoordinates gives the window's position on the root, because the band is read from
    // the root, which shows whatever is on screen there.
    if (found_ == None || XGetWindowAttributes(display_, found_, &a) == 0 ||
        XTranslateCoordinates(display_, found_, root_, 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    constexpr int kBandTop = 50;
    constexpr int kBandRows = 12;
    // The band starts 50 pixels below the window's top and is 12 rows high by at most 300 pixels
    // wide; the mask keeps the 24 colour bits, so any non-black pixel counts as drawn.
    const int width = std::min(a.width, 300);
    while (Clock::now() < deadline) {
        XImage* band = XGetImage(display_, root_, x, y + kBandTop, static_cast<unsigned>(width),
                                 kBandRows, AllPlanes, ZPixmap);
        bool drawn = false;
        for (int row = 0; band != nullptr && row < kBandRows && !drawn; ++row) {
            for (int col = 0; col < width && !drawn; ++col) {
                drawn = (XGetPixel(band, col, row) & 0xffffffUL) != 0;
            }
        }
        if (band != nullptr) {
            XDestroyImage(band);
        }
        if (drawn) {
            return true;
        }
        // The band is re-read about every millisecond so that the moment of the first frame is
        // caught closely.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

pid_t Desktop::start_compositor(const std::string& which) {
    std::vector<std::string> args;
    if (which == "xcompmgr") {
        args = {"xcompmgr"};
    } else if (which == "picom") {
        args = {"picom", "--backend", "xrender", "--config", "/dev/null"};
    } else {
        fail("unknown compositor " + which + " (none, xcompmgr or picom)");
    }
    // An already owned selection would make the wait below succeed at once without the new process
    // having composited.
    if (composited()) {
        fail("a compositor already runs on " + name_);
    }
    const pid_t pid = spawn(args, env_);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!composited()) {
        int status = 0;
        // WNOHANG lets the loop notice a compositor that exited early without blocking, and reaps
        // it.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fail(which + " ended before it composited (is it installed? scripts/install-deps)");
        }
        if (Clock::now() > deadline) {
            terminate(pid);
            fail(which + " did not take " + name_ + "'s compositing selection");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Let it redirect the windows and draw the screen once before anything is measured.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return pid;
}

void Desktop::stop_compositor(pid_t pid) {
    // The selection can keep its owner briefly after the process is reaped, so the loop waits for
    // it to be released before the next measurement.
    terminate(pid);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (composited()) {
        if (Clock::now() > deadline) {
            fail("the compositing selection kept its owner after the compositor ended");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Desktop::composited() {
    // The selection name carries the screen number, for example "_NET_WM_CM_S0" on screen 0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False)) != None;
}

bool Desktop::has_tray() {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
    return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False)) != None;
}

std::string Desktop::title_of(Window w) {
    // _NET_WM_NAME is tried before WM_NAME; only 8-bit data counts, at most 256 units of 32 bits,
    // and an empty title falls through to the next property.
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, property, False), 0, 256, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        if (!title.empty()) {
            return title;
        }
    }
    return {};
}

bool Desktop::viewable_with_title(Window w, const std::string& title, int depth) {
    // The root is never matched, so a search that starts there always goes on to its children.
    if (w != root_ && title_of(w) == title) {
        XWindowAttributes a{};
        const bool viewable =
            XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
        if (viewable) {
            found_ = w;
        }
        return viewable;
    }
    // Windows are matched from one to five levels below the root, deep enough for a client inside
    // a window manager's frames.
    if (depth > 4) {
        return false;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        found = viewable_with_title(children[i], title, depth + 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace velunor::bench_app
