// The idle figures of the whole-program benchmark (bench_app.cpp): one program alone on the
// display, either with its requests counted by xtrace standing between it and the X server, or
// straight on the display with a compositor's processor time counted beside the server's.
#pragma once

#include <string>
#include <vector>

#include "desktop.h"

namespace velunor::bench_app {

struct Idle {
    double cpu_ms = 0;      // the program's processor time
    double server_ms = 0;   // the X server's
    double display_ms = 0;  // the X server's and the compositor's together
    double bytes = 0;       // of the requests the program sent to the X server
    double wake_ups = 0;
    Ended end;  // how the program ended after SIGTERM
};

// One program alone on the display, through xtrace, measured for `seconds` once it has settled.
Idle idle_once(Desktop& desktop, const Program& program, const std::vector<std::string>& args,
               int seconds, const fs::path& log);

// One program alone on the display, straight, measured for `seconds` once it has settled; the
// processor time of `compositor` (a process, or -1 for none) is counted on the display's side.
Idle idle_direct(Desktop& desktop, const Program& program, const std::vector<std::string>& args,
                 int seconds, pid_t compositor);

}  // namespace velunor::bench_app
