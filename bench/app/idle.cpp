/*
 * Measures one idle program from outside: its processor time and wake-ups, the X server's
 * processor time and, through an xtrace log, the bytes of its requests. idle_once puts xtrace
 * between the program and the server, while idle_direct starts it on the display itself and can
 * add a compositor's time. Both rely on measure, which waits for the window, lets it settle, takes
 * readings before and after a fixed sleep from /proc and the log size, and then ends the program.
 */
#include "idle.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace velunor::bench_app {

namespace {

// Processor time used so far by every thread of a process, in nanoseconds.
double cpu_ns(pid_t pid) {
    // The first field of each thread's schedstat is its time on the processor in nanoseconds; the
    // sum covers every thread and is 0 once the process is gone, because the error code stops the
    // iteration.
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
                // The count follows the key after whitespace, which atol skips.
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
    // Only lines that start before `to` are read, so requests logged after the second reading are
    // left out.
    while (in.tellg() < to && std::getline(in, line)) {
        const size_t arrow = line.find(":<:");
        // The ":<:" marker must sit in the first few characters, in the connection prefix; a match
        // further on is inside a request's text and not a marker.
        if (arrow == std::string::npos || arrow > 8) {
            continue;
        }
        const size_t length = line.find(':', arrow + 3);
        if (length != std::string::npos) {
            // atof stops at the next ':', so only the length field is added.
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

}  // namespace

namespace {

// The figures of a program already started, over `seconds` once it has settled; then SIGTERM.
Idle measure(Desktop& desktop, const Program& program, pid_t pid, int seconds, pid_t compositor,
             const fs::path& log) {
    if (!desktop.wait_for_window(program.title, Clock::now() + kMapTimeout)) {
        terminate(pid);
        fail(std::string(program.label) + ": the idle run did not start");
    }
    // The three seconds let start-up work end before the interval starts, so only idle activity is
    // counted.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto display_ns = [&] {
        // With no compositor (-1) this is the server's time alone, equal to server_ms.
        return cpu_ns(desktop.server()) + (compositor > 0 ? cpu_ns(compositor) : 0.0);
    };
    const double cpu0 = cpu_ns(pid);
    const double server0 = cpu_ns(desktop.server());
    const double display0 = display_ns();
    const long wake0 = voluntary_switches(pid);
    const std::streamoff log0 = log.empty() ? 0 : log_size(log);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu1 = cpu_ns(pid);
    const double server1 = cpu_ns(desktop.server());
    const double display1 = display_ns();
    const long wake1 = voluntary_switches(pid);
    const std::streamoff log1 = log.empty() ? 0 : log_size(log);
    Idle idle;
    // The program is ended and reaped before the figures are built, so its peak resident size is
    // final.
    idle.end = terminate(pid);
    idle.cpu_ms = (cpu1 - cpu0) / 1e6;
    idle.server_ms = (server1 - server0) / 1e6;
    idle.display_ms = (display1 - display0) / 1e6;
    idle.wake_ups = static_cast<double>(wake1 - wake0);
    if (!log.empty()) {
        idle.bytes = request_bytes(log, log0, log1);
    }
    return idle;
}

}  // namespace

Idle idle_once(Desktop& desktop, const Program& program, const std::vector<std::string>& args,
               int seconds, const fs::path& log) {
    std::string display;
    const pid_t trace = desktop.start_trace(log, display);
    if (trace < 0) {
        fail("xtrace did not start");
    }
    // Queued events are dropped first, so the wait in measure responds only to maps after this
    // point.
    desktop.drain();
    const pid_t pid = desktop.start_on(display, args, program.cwd);
    Idle idle;
    try {
        idle = measure(desktop, program, pid, seconds, -1, log);
    } catch (...) {
        terminate(trace);
        throw;
    }
    terminate(trace);
    std::error_code ec;
    fs::remove(log, ec);
    return idle;
}

Idle idle_direct(Desktop& desktop, const Program& program, const std::vector<std::string>& args,
                 int seconds, pid_t compositor) {
    desktop.drain();
    const pid_t pid = desktop.start_on(desktop.name(), args, program.cwd);
    // With an empty log, bytes stays 0.
    return measure(desktop, program, pid, seconds, compositor, {});
}

}  // namespace velunor::bench_app
