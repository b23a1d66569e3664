// A private Xvfb display for benchmarks that drive the Qt panel in their own process.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace velunor::bench {

// Starts Xvfb on a free display number and points $DISPLAY at it; its pid, or -1 when it did
// not start. Call before any thread starts.
inline pid_t start_xvfb() {
    std::array<int, 2> fds{};
    if (pipe(fds.data()) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no threads yet
    return pid;
}

}  // namespace velunor::bench
