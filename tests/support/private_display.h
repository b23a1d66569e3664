// A private X display for the harnesses that run the Qt panel or the whole program in a test or
// a benchmark: scripts/private-display started as a child, which starts Xvfb at a free number
// (and, as asked, openbox and trayer) and keeps them until it is told to stop or this process
// ends. Linux only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef VELUNOR_PRIVATE_DISPLAY
#error "link the target with velunor_private_display, which names scripts/private-display"
#endif

namespace velunor::harness {

struct PrivateDisplay {
    pid_t launcher = -1;  // scripts/private-display, which stops the display when it ends
    pid_t server = -1;    // Xvfb
    std::string name;     // ":N"
};

// Starts the display with the launcher's options (--wm, --tray, --xvfb -br, ...) and waits up
// to a minute for it; on success points $DISPLAY at it. `launcher` stays -1 when it did not
// start. Call before any thread starts: the launcher gets SIGTERM when the calling thread ends.
inline PrivateDisplay start_private_display(const std::vector<std::string>& options) {
    PrivateDisplay display;
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return display;
    }
    std::vector<std::string> args{VELUNOR_PRIVATE_DISPLAY};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return display;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    // It prints its lines once the display is ready, then closes its end of the pipe.
    std::string out;
    pollfd reader{fds[0], POLLIN, 0};
    char buffer[256];
    while (poll(&reader, 1, 60000) > 0) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    const auto value = [&out](const std::string& key) {
        const size_t at = out.find(key + "=");
        if (at == std::string::npos) {
            return std::string();
        }
        const size_t from = at + key.size() + 1;
        return out.substr(from, out.find('\n', from) - from);
    };
    display.name = value("DISPLAY");
    const std::string server = value("XVFB_PID");
    if (display.name.empty() || server.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return display;
    }
    display.launcher = pid;
    display.server = static_cast<pid_t>(std::atol(server.c_str()));
    setenv("DISPLAY", display.name.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no threads yet
    return display;
}

// Stops the display and everything on it that the launcher started.
inline void stop_private_display(PrivateDisplay& display) {
    if (display.launcher > 0) {
        kill(display.launcher, SIGTERM);
        waitpid(display.launcher, nullptr, 0);
        display.launcher = -1;
    }
}

}  // namespace velunor::harness
