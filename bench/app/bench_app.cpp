// Whole-program figures of the desktop program beside a minimal Qt 6 program (one frameless
// window, one label) started the same way in the same run, on a private display (Xvfb with the
// openbox window manager and a trayer notification area):
//   - start-up: time from exec to the window being mapped, median of 10 starts each; and, for
//     comparison at the same point, to the window's first frame on the screen;
//   - memory: peak resident set size of those starts (each runs one second past its first
//     map, then gets SIGTERM), median; and the time from that SIGTERM to the end;
//   - idle, through xtrace: over the idle period, each program alone on the display, its
//     processor time and the bytes it sends to the X server (counted by xtrace standing between
//     the two); the baseline is the minimal program with its label changed once a second;
//   - idle, straight on the display, with no compositor, with xcompmgr and with picom, and with
//     5 and 1,000 items: the program's processor time, the display side's (the X server's and
//     the compositor's) and the program's wake-ups (voluntary context switches of all its
//     threads), each beside the minimal program whose label changes once a second, under the
//     same compositor in the same run. The two take turns, each runs alone, three times each;
//     the figures are medians.
// The program runs from a copy of itself in a temporary directory whose data.db holds 1,000
// items (for the start-up). The environment shortens or narrows the run:
//   VELUNOR_BENCH_ITEMS          items for the start-up, memory and xtrace figures (1000)
//   VELUNOR_BENCH_IDLE_SECONDS   each idle measurement (20); 0 leaves every idle figure out
//   VELUNOR_BENCH_COMPOSITORS    the idle cases' compositors (none,xcompmgr,picom); empty for
//                                no idle case
//   VELUNOR_BENCH_IDLE_ITEMS     the idle cases' item counts (5,1000)
//   VELUNOR_BENCH_ROUNDS         idle measurements of each program per case (3)
// The desktop the programs run on is in desktop.cpp, the idle measurement in idle.cpp.
#include <malloc.h>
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
#include <utility>
#include <vector>

#include "bench/common/result.h"
#include "desktop.h"
#include "idle.h"
#include "store/data_file.h"
#include "store/item_store.h"

namespace velunor::bench_app {
namespace {

namespace bench = velunor::bench;

constexpr int kStarts = 10;
constexpr int kDefaultItems = 1000;
constexpr int kDefaultIdleSeconds = 20;
constexpr int kDefaultRounds = 3;
constexpr double kStartTarget = 1.3;
constexpr double kMemoryTarget = 1.3;
constexpr double kIdleTargetPercent = 0.2;
constexpr double kBytesTarget = 3.0;
constexpr double kIdleCpuTarget = 1.3;
constexpr double kWakeUpsTarget = 3.0;  // per second
// The display side's CPU against the baseline's: under a compositor, and without one with few
// items and with many (the shape the list's text gives the panel costs the server more).
constexpr double kComposedDisplayTarget = 1.3;
constexpr double kPlainDisplayTarget = 2.0;
constexpr double kPlainDisplayTargetMany = 3.0;
constexpr int kMany = 1000;

struct Start {
    double ms;        // to the window mapped
    double frame_ms;  // to its first frame on the screen
    double exit_ms;   // from SIGTERM to the end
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
    const auto t3 = Clock::now();
    const Ended ended = terminate(pid);
    const auto t4 = Clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t2 - t0).count(),
            std::chrono::duration<double, std::milli>(t4 - t3).count(), ended.maxrss_kib};
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename T, typename Field>
double median_of(const std::vector<T>& v, Field field) {
    std::vector<double> values;
    values.reserve(v.size());
    for (const T& x : v) {
        values.push_back(static_cast<double>(field(x)));
    }
    return median(values);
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

// The run directories, removed at the end however the benchmark ends.
struct RunDirectories {
    std::vector<fs::path> dirs;
    RunDirectories() = default;
    RunDirectories(const RunDirectories&) = delete;
    RunDirectories& operator=(const RunDirectories&) = delete;
    ~RunDirectories() {
        for (const auto& dir : dirs) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
    fs::path add(int items) {
        fs::path dir = dirs.emplace_back(prepare_run_directory(items));
        // The items written are freed, and their pages go back to the system: each program
        // started is forked from this process, and its peak resident set counts this process's
        // pages until its exec.
        malloc_trim(0);
        return dir;
    }
};

// The environment is read while the process has one thread.
const char* environment_value(const char* name) {
    return std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
}

// A number from the environment, or the fallback.
int setting(const char* name, int fallback, int least) {
    if (const char* s = environment_value(name)) {
        return std::max(least, std::atoi(s));
    }
    return fallback;
}

// A comma-separated list from the environment, or the fallback; empty entries are dropped.
std::vector<std::string> list_setting(const char* name, const std::string& fallback) {
    const char* s = environment_value(name);
    const std::string text = s != nullptr ? s : fallback;
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > from) {
            out.push_back(text.substr(from, comma - from));
        }
        from = comma + 1;
    }
    return out;
}

const char* verdict_word(bool met) {
    return met ? "met" : "MISSED";
}

// The idle figures of both programs under one compositor with one number of items.
struct IdleCase {
    std::string compositor;  // "none", "xcompmgr" or "picom"
    int items = 0;
    std::vector<Idle> real;
    std::vector<Idle> minimal;
};

// Every idle case: for each compositor, started once on the display, the two programs take turns
// (the panel first in even rounds, the baseline first in odd ones), each alone on the display.
std::vector<IdleCase> run_idle_cases(Desktop& desktop, RunDirectories& dirs,
                                     const std::vector<std::string>& compositors,
                                     const std::vector<int>& item_counts, int rounds, int seconds) {
    std::vector<std::pair<int, fs::path>> run_dirs;
    run_dirs.reserve(item_counts.size());
    for (const int items : item_counts) {
        run_dirs.emplace_back(items, dirs.add(items));
    }
    const Program minimal{"minimal", VELUNOR_MINIMAL_PROGRAM, "velunor-bench-minimal", {}};
    std::vector<IdleCase> cases;
    for (const auto& compositor : compositors) {
        const pid_t manager = compositor == "none" ? -1 : desktop.start_compositor(compositor);
        for (const auto& [items, dir] : run_dirs) {
            const Program real{"velunor", (dir / "velunor").string(), "Velunorv0.7", dir};
            IdleCase c{compositor, items, {}, {}};
            for (int round = 0; round < rounds; ++round) {
                const auto panel = [&] {
                    c.real.push_back(idle_direct(desktop, real, {real.path}, seconds, manager));
                };
                const auto baseline = [&] {
                    c.minimal.push_back(idle_direct(desktop, minimal, {minimal.path, "--ticking"},
                                                    seconds, manager));
                };
                if (round % 2 == 0) {
                    panel();
                    baseline();
                } else {
                    baseline();
                    panel();
                }
            }
            std::printf("  measured: %s, %s items, %d rounds of %d s each\n", compositor.c_str(),
                        bench::with_commas(items).c_str(), rounds, seconds);
            (void)std::fflush(stdout);
            cases.push_back(std::move(c));
        }
        if (manager > 0) {
            desktop.stop_compositor(manager);
        }
    }
    return cases;
}

// Prints one idle case's figures, as text and as RESULT lines; returns whether the panel ended
// cleanly after each SIGTERM.
bool report_idle_case(const IdleCase& c, int seconds) {
    const bool composited = c.compositor != "none";
    const double display_target = composited         ? kComposedDisplayTarget
                                  : c.items >= kMany ? kPlainDisplayTargetMany
                                                     : kPlainDisplayTarget;
    const auto cpu = [](const Idle& i) { return i.cpu_ms; };
    const auto display = [](const Idle& i) { return i.display_ms; };
    const auto wake_ups = [seconds](const Idle& i) { return i.wake_ups / seconds; };
    const double real_display = median_of(c.real, display);
    const double minimal_display = median_of(c.minimal, display);
    const double real_cpu = median_of(c.real, cpu);
    const double minimal_cpu = median_of(c.minimal, cpu);
    const double real_wake = median_of(c.real, wake_ups);
    const double minimal_wake = median_of(c.minimal, wake_ups);
    const double display_ratio = real_display / minimal_display;
    const double cpu_ratio = real_cpu / minimal_cpu;

    const std::string where = composited ? c.compositor : "no compositor";
    const std::string over = " (idle, " + bench::with_commas(c.items) + " items, " + where + ")";
    std::printf("idle, %s items, %s, medians of %zu runs of %d s:\n",
                bench::with_commas(c.items).c_str(), where.c_str(), c.real.size(), seconds);
    std::printf(
        "  display side CPU: %.1f ms vs %.1f ms  ratio %.2f  (target <= %.1f: %s)\n"
        "  program CPU:      %.1f ms vs %.1f ms  ratio %.2f  (target <= %.1f: %s)\n"
        "  wake-ups:         %.1f/s vs %.1f/s  (target <= %.0f/s: %s)\n",
        real_display, minimal_display, display_ratio, display_target,
        verdict_word(display_ratio <= display_target), real_cpu, minimal_cpu, cpu_ratio,
        kIdleCpuTarget, verdict_word(cpu_ratio <= kIdleCpuTarget), real_wake, minimal_wake,
        kWakeUpsTarget, verdict_word(real_wake <= kWakeUpsTarget));
    char display_target_text[32];
    (void)std::snprintf(display_target_text, sizeof display_target_text, "<= %.1fx baseline",
                        display_target);
    const std::string ticking = "minimal Qt 6 program, label changed every second";
    bench::print_result({"display side CPU" + over, real_display, "ms", ticking, minimal_display,
                         display_target_text, bench::verdict(display_ratio <= display_target)});
    bench::print_result({"program CPU" + over, real_cpu, "ms", ticking, minimal_cpu,
                         "<= 1.3x baseline", bench::verdict(cpu_ratio <= kIdleCpuTarget)});
    bench::print_result({"program wake-ups per second" + over, real_wake, "/s", ticking,
                         minimal_wake, "<= 3 per second",
                         bench::verdict(real_wake <= kWakeUpsTarget)});
    return std::all_of(c.real.begin(), c.real.end(), [](const Idle& i) {
        return WIFEXITED(i.end.status) && WEXITSTATUS(i.end.status) == 0;
    });
}

int run() {
    const int items = setting("VELUNOR_BENCH_ITEMS", kDefaultItems, 0);
    const int idle_seconds = setting("VELUNOR_BENCH_IDLE_SECONDS", kDefaultIdleSeconds, 0);
    const int rounds = setting("VELUNOR_BENCH_ROUNDS", kDefaultRounds, 1);
    const std::vector<std::string> compositors =
        list_setting("VELUNOR_BENCH_COMPOSITORS", "none,xcompmgr,picom");
    std::vector<int> idle_items;
    for (const auto& n : list_setting("VELUNOR_BENCH_IDLE_ITEMS", "5,1000")) {
        idle_items.push_back(std::max(0, std::atoi(n.c_str())));
    }
    RunDirectories dirs;
    const fs::path run_dir = dirs.add(items);

    const Program real{"velunor", (run_dir / "velunor").string(), "Velunorv0.7", run_dir};
    const Program minimal{"minimal", VELUNOR_MINIMAL_PROGRAM, "velunor-bench-minimal", {}};

    Desktop desktop;
    // One untimed start each brings the files into the page cache.
    start_once(desktop, minimal);
    start_once(desktop, real);

    std::vector<Start> real_starts;
    std::vector<Start> minimal_starts;
    for (int i = 0; i < kStarts; ++i) {
        minimal_starts.push_back(start_once(desktop, minimal));
        real_starts.push_back(start_once(desktop, real));
    }

    const double start_real = median_of(real_starts, [](const Start& s) { return s.ms; });
    const double start_minimal = median_of(minimal_starts, [](const Start& s) { return s.ms; });
    const auto frame = [](const Start& s) { return s.frame_ms; };
    const double frame_real = median_of(real_starts, frame);
    const double frame_minimal = median_of(minimal_starts, frame);
    const auto rss = [](const Start& s) { return static_cast<double>(s.maxrss_kib) / 1024.0; };
    const double rss_real = median_of(real_starts, rss);
    const double rss_minimal = median_of(minimal_starts, rss);
    const auto exit_ms = [](const Start& s) { return s.exit_ms; };
    const double exit_real = median_of(real_starts, exit_ms);
    const double exit_minimal = median_of(minimal_starts, exit_ms);
    const double start_ratio = start_real / start_minimal;
    const double rss_ratio = rss_real / rss_minimal;

    std::printf("velunor with %s items in data.db against a minimal Qt 6 program\n",
                bench::with_commas(items).c_str());
    std::printf(
        "start-up to mapped window, median of %d: %.1f ms vs %.1f ms  ratio %.2f"
        "  (target <= %.1f: %s)\n",
        kStarts, start_real, start_minimal, start_ratio, kStartTarget,
        verdict_word(start_ratio <= kStartTarget));
    std::printf("start-up to first frame, median of %d:   %.1f ms vs %.1f ms  ratio %.2f\n",
                kStarts, frame_real, frame_minimal, frame_real / frame_minimal);
    std::printf(
        "peak resident memory, median of %d:      %.1f MiB vs %.1f MiB  ratio %.2f"
        "  (target <= %.1f: %s)\n",
        kStarts, rss_real, rss_minimal, rss_ratio, kMemoryTarget,
        verdict_word(rss_ratio <= kMemoryTarget));
    std::printf("SIGTERM to the end, median of %d:        %.1f ms vs %.1f ms\n", kStarts, exit_real,
                exit_minimal);
    (void)std::fflush(stdout);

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
    bench::print_result(
        {"SIGTERM to the end", exit_real, "ms", baseline, exit_minimal, "-", bench::Verdict::none});
    if (idle_seconds == 0) {
        return 0;
    }

    // Each runs alone while idle, its requests through xtrace: the baseline's label changes once a
    // second, as the panel's clock does.
    const fs::path log = run_dir / "xtrace.log";
    const Idle real_idle = idle_once(desktop, real, {real.path}, idle_seconds, log);
    const Idle minimal_idle =
        idle_once(desktop, minimal, {minimal.path, "--ticking"}, idle_seconds, log);
    const double idle_real = real_idle.cpu_ms / (idle_seconds * 1e3) * 100.0;
    const double idle_minimal = minimal_idle.cpu_ms / (idle_seconds * 1e3) * 100.0;
    const auto per_second = [idle_seconds](double v) { return v / idle_seconds; };
    const double bytes_ratio = real_idle.bytes / minimal_idle.bytes;
    std::printf("idle over %d s through xtrace, alone on the display:\n", idle_seconds);
    std::printf("  CPU: %.3f%% vs %.3f%% of one core  (target <= %.1f%%: %s)\n", idle_real,
                idle_minimal, kIdleTargetPercent, verdict_word(idle_real <= kIdleTargetPercent));
    std::printf(
        "  bytes to the X server: %.0f/s vs %.0f/s (label changed every second)  ratio %.2f"
        "  (target <= %.1f: %s)\n",
        per_second(real_idle.bytes), per_second(minimal_idle.bytes), bytes_ratio, kBytesTarget,
        verdict_word(bytes_ratio <= kBytesTarget));
    (void)std::fflush(stdout);
    const std::string over = " (idle, " + std::to_string(idle_seconds) + " s)";
    bench::print_result({"idle CPU over " + std::to_string(idle_seconds) + " s", idle_real,
                         "% of a core", baseline, idle_minimal, "<= 0.2 % of a core",
                         bench::verdict(idle_real <= kIdleTargetPercent), 3});
    bench::print_result({"bytes to the X server per second" + over, per_second(real_idle.bytes),
                         "B/s", "minimal Qt 6 program, label changed every second",
                         per_second(minimal_idle.bytes), "<= 3x baseline",
                         bench::verdict(bytes_ratio <= kBytesTarget), 0});
    bool clean_exit = WIFEXITED(real_idle.end.status) && WEXITSTATUS(real_idle.end.status) == 0;

    const std::vector<IdleCase> cases =
        run_idle_cases(desktop, dirs, compositors, idle_items, rounds, idle_seconds);
    for (const IdleCase& c : cases) {
        clean_exit = report_idle_case(c, idle_seconds) && clean_exit;
    }
    std::printf("velunor after SIGTERM: %s\n",
                clean_exit ? "exit status 0 every time" : "did not always exit cleanly");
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
