// Whole-program figures of the desktop program beside a minimal Qt 6 program (one frameless
// window, one label) started the same way in the same run, on a private display (Xvfb with the
// openbox window manager and a trayer notification area):
//   - start-up: time from exec to the window being mapped, median of 10 starts each; and, for
//     comparison at the same point, to the window's first frame on the screen;
//   - memory: peak resident set size of those starts (each runs one second past its first
//     map, then gets SIGTERM), median;
//   - idle: over 60 seconds of idle running, each program alone on the display, its processor
//     time and the X server's, the bytes it sends to the X server (counted by xtrace standing
//     between the two) and its wake-ups (voluntary context switches of all its threads). The
//     baseline for these is the minimal program with its label changed once a second.
// The program runs from a copy of itself in a temporary directory whose data.db holds 1,000
// items. While working on this file, VELUNOR_BENCH_IDLE_SECONDS shortens the idle period and
// VELUNOR_BENCH_ITEMS changes the number of items.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/result.h"
#include "private_display.h"
#include "store/data_file.h"
#include "store/item_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStarts = 10;
constexpr int kDefaultItems = 1000;
constexpr double kStartTarget = 1.3;
constexpr double kMemoryTarget = 1.3;
constexpr double kIdleTargetPercent = 0.2;
constexpr double kServerCpuTarget = 2.0;
constexpr double kBytesTarget = 3.0;
constexpr double kIdleCpuTarget = 1.3;
constexpr double kWakeUpsTarget = 3.0;  // per second
constexpr auto kMapTimeout = std::chrono::seconds(30);

struct Program {
    const char* label;
    std::string path;
    std::string title;  // the caption of its window
    std::string cwd;
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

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
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

// Starts args[0] with stdout and stderr discarded, in the given environment; keep_fd stays open
// in the child.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd = {}, int keep_fd = -1) {
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed");
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        if (keep_fd >= 0) {
            fcntl(keep_fd, F_SETFD, 0);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

struct Ended {
    int status = 0;
    long maxrss_kib = 0;
};

Ended terminate(pid_t pid) {
    kill(pid, SIGTERM);
    Ended ended;
    rusage usage{};
    if (wait4(pid, &ended.status, 0, &usage) == pid) {
        ended.maxrss_kib = usage.ru_maxrss;
    }
    return ended;
}

// Processor time used so far by every thread of a process, in nanoseconds.
double cpu_ns(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double on_cpu = 0;
        if (in >> on_cpu) {
            total += on_cpu;
        }
    }
    return total;
}

// Voluntary context switches so far of every thread of a process: the times it went to sleep
// waiting for something, each ended by a wake-up.
long voluntary_switches(pid_t pid) {
    long total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            constexpr std::string_view kKey = "voluntary_ctxt_switches:";
            if (line.compare(0, kKey.size(), kKey) == 0) {
                total += std::atol(line.c_str() + kKey.size());
            }
        }
    }
    return total;
}

// The bytes of the requests in an xtrace log between two offsets; each request is a line
// "connection:<:sequence:length: ...".
double request_bytes(const fs::path& log, std::streamoff from, std::streamoff to) {
    std::ifstream in(log);
    in.seekg(from);
    double total = 0;
    std::string line;
    while (in.tellg() < to && std::getline(in, line)) {
        const size_t arrow = line.find(":<:");
        if (arrow == std::string::npos || arrow > 8) {
            continue;
        }
        const size_t length = line.find(':', arrow + 3);
        if (length != std::string::npos) {
            total += std::atof(line.c_str() + length + 1);
        }
    }
    return total;
}

std::streamoff log_size(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::streamoff>(size);
}

int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

// The private display and the helpers that make it a desktop.
class Desktop {
  public:
    // -br makes the root window plain black, which wait_for_first_frame relies on.
    Desktop()
        : private_(velunor::harness::start_private_display({"--wm", "--tray", "--xvfb", "-br"})) {
        if (private_.launcher < 0) {
            fail("the private display did not start");
        }
        name_ = private_.name;
        number_ = std::atoi(name_.c_str() + 1);
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) {
            fail("cannot open " + name_);
        }
        XSetErrorHandler(ignore_x_errors);
        root_ = DefaultRootWindow(display_);
        env_ = environment({"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"}, {"WAYLAND_DISPLAY"});
        wait_until("the notification area", [&] { return has_tray(); });
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~Desktop() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        velunor::harness::stop_private_display(private_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts a program on this display.
    pid_t start(const std::string& path, const std::string& cwd = {}) const {
        return spawn({path}, env_, cwd);
    }

    // Starts xtrace as a display of its own that passes every request on to this one and logs
    // it; returns its process, or -1 when it does not come up.
    pid_t start_trace(const fs::path& log, std::string& display) const {
        for (int n = number_ + 1; n < number_ + 50; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                continue;
            }
            display = ":" + std::to_string(n);
            const pid_t pid = spawn(
                {"xtrace", "-n", "-k", "-m", "4", "-d", name_, "-D", display, "-o", log.string()},
                env_);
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

    // Starts a program on another display (xtrace's) with the environment of this one.
    pid_t start_on(const std::string& display, const std::vector<std::string>& args,
                   const std::string& cwd) const {
        std::vector<std::string> env = env_;
        for (auto& e : env) {
            if (e.rfind("DISPLAY=", 0) == 0) {
                e = "DISPLAY=" + display;
            }
        }
        return spawn(args, env, cwd);
    }

    pid_t server() const { return private_.server; }

    // Drops the events queued so far.
    void drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }

    // Waits until a viewable window with the title exists; checks at every map on the screen.
    bool wait_for_window(const std::string& title, Clock::time_point deadline) {
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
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
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        }
    }

    // Waits until the window that wait_for_window found shows its first frame: until a band of
    // it across the middle of the clock holds a pixel that is not the black of the root window
    // (both programs draw their window's text there; before that the screen shows the root
    // through the window, which neither program gives a background of the server's own).
    bool wait_for_first_frame(Clock::time_point deadline) {
        Window child = None;
        int x = 0;
        int y = 0;
        XWindowAttributes a{};
        if (found_ == None || XGetWindowAttributes(display_, found_, &a) == 0 ||
            XTranslateCoordinates(display_, found_, root_, 0, 0, &x, &y, &child) == 0) {
            return false;
        }
        constexpr int kBandTop = 50;
        constexpr int kBandRows = 12;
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
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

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

    bool has_tray() {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
        return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False)) != None;
    }

    std::string title_of(Window w) {
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            std::string title;
            if (XGetWindowProperty(display_, w, XInternAtom(display_, property, False), 0, 256,
                                   False, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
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

    bool viewable_with_title(Window w, const std::string& title, int depth) {
        if (w != root_ && title_of(w) == title) {
            XWindowAttributes a{};
            const bool viewable =
                XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
            if (viewable) {
                found_ = w;
            }
            return viewable;
        }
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

    velunor::harness::PrivateDisplay private_;
    int number_ = 0;
    std::string name_;
    std::vector<std::string> env_;
    Display* display_ = nullptr;
    Window root_ = None;
    Window found_ = None;  // the last window wait_for_window found
};

struct Idle {
    double cpu_ms = 0;     // the program's processor time
    double server_ms = 0;  // the X server's
    double bytes = 0;      // of the requests the program sent to the X server
    double wake_ups = 0;
    Ended end;  // how the program ended after SIGTERM
};

// One program alone on the display, through xtrace, measured for `seconds` once it has settled.
Idle idle_once(Desktop& desktop, const Program& program, const std::vector<std::string>& args,
               int seconds, const fs::path& log) {
    std::string display;
    const pid_t trace = desktop.start_trace(log, display);
    if (trace < 0) {
        fail("xtrace did not start");
    }
    desktop.drain();
    const pid_t pid = desktop.start_on(display, args, program.cwd);
    if (!desktop.wait_for_window(program.title, Clock::now() + kMapTimeout)) {
        terminate(pid);
        terminate(trace);
        fail(std::string(program.label) + ": the idle run did not start");
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu0 = cpu_ns(pid);
    const double server0 = cpu_ns(desktop.server());
    const long wake0 = voluntary_switches(pid);
    const std::streamoff log0 = log_size(log);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu1 = cpu_ns(pid);
    const double server1 = cpu_ns(desktop.server());
    const long wake1 = voluntary_switches(pid);
    const std::streamoff log1 = log_size(log);
    Idle idle;
    idle.end = terminate(pid);
    terminate(trace);
    idle.cpu_ms = (cpu1 - cpu0) / 1e6;
    idle.server_ms = (server1 - server0) / 1e6;
    idle.wake_ups = static_cast<double>(wake1 - wake0);
    idle.bytes = request_bytes(log, log0, log1);
    std::error_code ec;
    fs::remove(log, ec);
    return idle;
}

struct Start {
    double ms;        // to the window mapped
    double frame_ms;  // to its first frame on the screen
    long maxrss_kib;
};

// One start: exec, the window mapped, its first frame drawn, one more second of running,
// SIGTERM.
Start start_once(Desktop& desktop, const Program& program) {
    desktop.drain();
    const auto t0 = Clock::now();
    const pid_t pid = desktop.start(program.path, program.cwd);
    const bool mapped = desktop.wait_for_window(program.title, t0 + kMapTimeout);
    const auto t1 = Clock::now();
    const bool drawn = mapped && desktop.wait_for_first_frame(t0 + kMapTimeout);
    const auto t2 = Clock::now();
    if (!mapped || !drawn) {
        terminate(pid);
        fail(std::string(program.label) + ": no window drawn within the time limit");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Ended ended = terminate(pid);
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t2 - t0).count(), ended.maxrss_kib};
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

fs::path prepare_run_directory(int items) {
    std::string pattern = (fs::temp_directory_path() / "velunor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make a temporary directory");
    }
    fs::path dir = pattern;
    fs::copy_file(VELUNOR_PROGRAM, dir / "velunor");
    velunor::ItemStore store;
    for (int i = 1; i <= items; ++i) {
        velunor::ItemRecord r;
        r.name = "待办事项 " + std::to_string(i);
        r.due = 47000.0 + i;  // 2028 onwards
        r.note = "备注：第 " + std::to_string(i) + " 项";
        append_item(store, i % 4 == 0 ? velunor::ListId::completed : velunor::ListId::pending, r);
    }
    if (!velunor::save_items(store, dir)) {
        fail("cannot write data.db");
    }
    return dir;
}

// A number from the environment, or the fallback; read while the process has one thread.
int setting(const char* name, int fallback, int least) {
    if (const char* s = std::getenv(name)) {  // NOLINT(concurrency-mt-unsafe)
        return std::max(least, std::atoi(s));
    }
    return fallback;
}

int run() {
    const int items = setting("VELUNOR_BENCH_ITEMS", kDefaultItems, 0);
    const int idle_seconds = setting("VELUNOR_BENCH_IDLE_SECONDS", 60, 1);
    const fs::path run_dir = prepare_run_directory(items);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{run_dir};

    const Program real{"velunor", (run_dir / "velunor").string(), "Velunorv0.7", run_dir};
    const Program minimal{"minimal", VELUNOR_MINIMAL_PROGRAM, "velunor-bench-minimal", {}};

    Desktop desktop;
    // One untimed start each brings the files into the page cache.
    start_once(desktop, minimal);
    start_once(desktop, real);

    std::vector<double> real_ms;
    std::vector<double> minimal_ms;
    std::vector<double> real_frame_ms;
    std::vector<double> minimal_frame_ms;
    std::vector<long> real_rss;
    std::vector<long> minimal_rss;
    for (int i = 0; i < kStarts; ++i) {
        const Start m = start_once(desktop, minimal);
        const Start r = start_once(desktop, real);
        minimal_ms.push_back(m.ms);
        minimal_frame_ms.push_back(m.frame_ms);
        minimal_rss.push_back(m.maxrss_kib);
        real_ms.push_back(r.ms);
        real_frame_ms.push_back(r.frame_ms);
        real_rss.push_back(r.maxrss_kib);
    }

    // Each runs alone while idle, its requests through xtrace: the baseline's label changes once a
    // second, as the panel's clock does.
    const fs::path log = run_dir / "xtrace.log";
    const Idle real_idle = idle_once(desktop, real, {real.path}, idle_seconds, log);
    const Idle minimal_idle =
        idle_once(desktop, minimal, {minimal.path, "--ticking"}, idle_seconds, log);

    const double start_real = median(real_ms);
    const double start_minimal = median(minimal_ms);
    const double frame_real = median(real_frame_ms);
    const double frame_minimal = median(minimal_frame_ms);
    const double rss_real = static_cast<double>(median(real_rss)) / 1024.0;
    const double rss_minimal = static_cast<double>(median(minimal_rss)) / 1024.0;
    const double idle_real = real_idle.cpu_ms / (idle_seconds * 1e3) * 100.0;
    const double idle_minimal = minimal_idle.cpu_ms / (idle_seconds * 1e3) * 100.0;
    const double start_ratio = start_real / start_minimal;
    const double rss_ratio = rss_real / rss_minimal;
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };

    std::printf("velunor with %d items in data.db against a minimal Qt 6 program\n", items);
    std::printf(
        "start-up to mapped window, median of %d: %.1f ms vs %.1f ms  ratio %.2f"
        "  (target <= %.1f: %s)\n",
        kStarts, start_real, start_minimal, start_ratio, kStartTarget,
        verdict(start_ratio <= kStartTarget));
    std::printf("start-up to first frame, median of %d:   %.1f ms vs %.1f ms  ratio %.2f\n",
                kStarts, frame_real, frame_minimal, frame_real / frame_minimal);
    std::printf(
        "peak resident memory, median of %d:      %.1f MiB vs %.1f MiB  ratio %.2f"
        "  (target <= %.1f: %s)\n",
        kStarts, rss_real, rss_minimal, rss_ratio, kMemoryTarget,
        verdict(rss_ratio <= kMemoryTarget));
    std::printf("idle CPU over %d s:                      %.3f%% vs %.3f%% of one core",
                idle_seconds, idle_real, idle_minimal);
    if (idle_minimal > 0) {
        std::printf("  ratio %.1f", idle_real / idle_minimal);
    }
    std::printf("  (target <= %.1f%%: %s)\n", kIdleTargetPercent,
                verdict(idle_real <= kIdleTargetPercent));

    namespace bench = velunor::bench;
    const std::string baseline = "minimal Qt 6 program";
    bench::print_result({"start-up to mapped window", start_real, "ms", baseline, start_minimal,
                         "<= 1.3x baseline", bench::verdict(start_ratio <= kStartTarget)});
    // The minimal program maps its window first and draws its text after; the panel is drawn
    // before it is mapped, since its shape (the colour key cut out) comes from the drawing. The
    // first frame on the screen compares the two at the same point.
    bench::print_result({"start-up to first frame on screen", frame_real, "ms", baseline,
                         frame_minimal, "-", bench::Verdict::none});
    bench::print_result({"peak resident memory", rss_real, "MiB", baseline, rss_minimal,
                         "<= 1.3x baseline", bench::verdict(rss_ratio <= kMemoryTarget)});
    bench::print_result({"idle CPU over " + std::to_string(idle_seconds) + " s", idle_real,
                         "% of a core", baseline, idle_minimal, "<= 0.2 % of a core",
                         bench::verdict(idle_real <= kIdleTargetPercent), 3});

    const std::string ticking = "minimal Qt 6 program, label changed every second";
    const auto per_second = [idle_seconds](double v) { return v / idle_seconds; };
    const double server_ratio = real_idle.server_ms / minimal_idle.server_ms;
    const double bytes_ratio = real_idle.bytes / minimal_idle.bytes;
    const double cpu_ratio = real_idle.cpu_ms / minimal_idle.cpu_ms;
    const double wake_ups = per_second(real_idle.wake_ups);
    std::printf(
        "idle over %d s, alone on the display, against the minimal program whose label"
        " changes every second:\n",
        idle_seconds);
    std::printf("  X server CPU:          %.1f ms vs %.1f ms  ratio %.2f  (target <= %.1f: %s)\n",
                real_idle.server_ms, minimal_idle.server_ms, server_ratio, kServerCpuTarget,
                verdict(server_ratio <= kServerCpuTarget));
    std::printf("  bytes to the X server: %.0f/s vs %.0f/s  ratio %.2f  (target <= %.1f: %s)\n",
                per_second(real_idle.bytes), per_second(minimal_idle.bytes), bytes_ratio,
                kBytesTarget, verdict(bytes_ratio <= kBytesTarget));
    std::printf("  program CPU:           %.1f ms vs %.1f ms  ratio %.2f  (target <= %.1f: %s)\n",
                real_idle.cpu_ms, minimal_idle.cpu_ms, cpu_ratio, kIdleCpuTarget,
                verdict(cpu_ratio <= kIdleCpuTarget));
    std::printf("  program wake-ups:      %.1f/s vs %.1f/s  (target <= %.0f/s: %s)\n", wake_ups,
                per_second(minimal_idle.wake_ups), kWakeUpsTarget,
                verdict(wake_ups <= kWakeUpsTarget));
    const std::string over = " (idle, " + std::to_string(idle_seconds) + " s)";
    bench::print_result({"X server CPU" + over, real_idle.server_ms, "ms", ticking,
                         minimal_idle.server_ms, "<= 2x baseline",
                         bench::verdict(server_ratio <= kServerCpuTarget)});
    bench::print_result({"bytes to the X server per second" + over, per_second(real_idle.bytes),
                         "B/s", ticking, per_second(minimal_idle.bytes), "<= 3x baseline",
                         bench::verdict(bytes_ratio <= kBytesTarget), 0});
    bench::print_result({"program CPU" + over, real_idle.cpu_ms, "ms", ticking, minimal_idle.cpu_ms,
                         "<= 1.3x baseline", bench::verdict(cpu_ratio <= kIdleCpuTarget)});
    bench::print_result({"program wake-ups per second" + over, wake_ups, "/s", ticking,
                         per_second(minimal_idle.wake_ups), "<= 3 per second",
                         bench::verdict(wake_ups <= kWakeUpsTarget)});

    const Ended& real_end = real_idle.end;
    const bool clean_exit = WIFEXITED(real_end.status) && WEXITSTATUS(real_end.status) == 0;
    std::printf("velunor after SIGTERM: %s\n",
                clean_exit ? "exit status 0" : "did not exit cleanly");
    return clean_exit ? 0 : 1;
}

}  // namespace

int main() {
    (void)signal(SIGPIPE, SIG_IGN);
    try {
        return run();
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "bench_app: %s\n", e.what());
        return 1;
    }
}
