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
// VELUNOR_BENCH_ITEMS changes the number of items. The desktop the programs run on is in
// desktop.cpp, the idle measurement in idle.cpp.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/result.h"
#include "desktop.h"
#include "idle.h"
#include "store/data_file.h"
#include "store/item_store.h"

namespace velunor::bench_app {
namespace {

constexpr int kStarts = 10;
constexpr int kDefaultItems = 1000;
constexpr double kStartTarget = 1.3;
constexpr double kMemoryTarget = 1.3;
constexpr double kIdleTargetPercent = 0.2;
constexpr double kServerCpuTarget = 2.0;
constexpr double kBytesTarget = 3.0;
constexpr double kIdleCpuTarget = 1.3;
constexpr double kWakeUpsTarget = 3.0;  // per second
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
}  // namespace velunor::bench_app

int main() {
    (void)signal(SIGPIPE, SIG_IGN);
    try {
        return velunor::bench_app::run();
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "bench_app: %s\n", e.what());
        return 1;
    }
}
