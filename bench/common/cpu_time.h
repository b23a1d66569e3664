// The processor time of the calling thread, for benchmarks that time their own work.
#pragma once

#include <cstdint>
#include <ctime>

namespace velunor::bench {

// Nanoseconds of processor time the calling thread has used.
inline int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace velunor::bench
