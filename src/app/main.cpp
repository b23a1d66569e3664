// The program: the Qt toolkit, the items, the shared state and the main window's handlers,
// wired together; the main window's event loop runs until the window has gone.
#include <cstdio>
#include <optional>
#include <string>

#include "app/program.h"
#include "platform/qt/display_choice.h"
#include "platform/qt/qt_toolkit.h"
#include "store/data_file.h"
#include "system/instance_lock.h"
#include "system/run_directory.h"

int main(int argc, char** argv) {
    using namespace velunor;

    // Without a display there is nothing to show: one plain line, and an exit status that says
    // the program did not run.
    if (const std::optional<std::string> missing = qt::choose_x_display()) {
        (void)std::fprintf(stderr, "velunor: no X display: %s\n", missing->c_str());
        return 1;
    }

    const std::filesystem::path exe_dir = executable_directory();
    const std::filesystem::path run_dir = find_run_directory(exe_dir);
    // One program per data file: while a program runs on this data file, a second start ends
    // here, before it opens a window or reads data.db, and so cannot overwrite what the first
    // one saves. The lock lives in the folder of the file itself, so that programs that reach it
    // through symbolic links meet there. A lock that cannot be taken at all (a file system
    // without locks) does not keep the program from running. Held until main returns, after
    // the final save.
    const InstanceLock lock(data_file_path(run_dir).parent_path());
    if (lock.state() == InstanceLock::State::held_elsewhere) {
        return 0;
    }

    QtToolkit toolkit(argc, argv);
    return run_program(toolkit, run_dir, exe_dir);
}
