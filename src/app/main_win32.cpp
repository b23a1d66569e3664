// The program on Windows: the Win32 toolkit, the items, the shared state and the main window's
// handlers, wired together; the message loop runs until the main window has gone.
#include <windows.h>

#include "app/program.h"
#include "platform/win32/win32_toolkit.h"
#include "store/data_file.h"
#include "system/instance_lock.h"
#include "system/run_directory.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
    using namespace velunor;

    const std::filesystem::path exe_dir = executable_directory();
    const std::filesystem::path run_dir = find_run_directory(exe_dir);
    // One program per data file: while a program runs on this data file, a second start ends
    // here, before it opens a window or reads data.db, and so cannot overwrite what the first
    // one saves. A lock that cannot be taken at all does not keep the program from running.
    // Held until the end, after the final save.
    const InstanceLock lock(data_file_path(run_dir).parent_path());
    if (lock.state() == InstanceLock::State::held_elsewhere) {
        return 0;
    }

    Win32Toolkit toolkit;
    return run_program(toolkit, run_dir, exe_dir);
}
