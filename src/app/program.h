// The program on either toolkit: the items, the shared state, the ticker and the main window's
// handlers wired to the toolkit; the main window runs until it has gone.
#pragma once

#include <filesystem>

#include "core/context.h"
#include "core/save_at_exit.h"
#include "core/snapshot_saver.h"
#include "countdown/ticker.h"
#include "system/run_directory.h"
#include "ui/main/main_window.h"

namespace velunor {

// ProgramToolkit is a Toolkit with run_main_window(), which returns the exit status.
template <typename ProgramToolkit>
int run_program(ProgramToolkit& toolkit, const std::filesystem::path& run_dir,
                const std::filesystem::path& exe_dir) {
    ItemStore store;
    ProgramState state;
    const SystemClock clock;
    Context ctx{toolkit, store, state, clock, run_dir, find_load_directory(run_dir, exe_dir)};
    // Declared after the context its tasks use, so that its thread has ended before that goes.
    SnapshotSaver saver;
    ctx.saver = &saver;
    // Should the process end through exit() from inside the toolkit (the display went), the
    // saver's last save still ends first, or its lists go into a rescue copy.
    const SaveAtExit save_at_exit(saver, user_data_directory());
    // Declared after everything it touches, so it is stopped and joined (by the tear-down, or
    // at the latest by its destructor) before the store and the toolkit go.
    Ticker ticker(ctx);
    MainWindowEvents events(ctx, ticker);
    toolkit.set_event_handler(&events);

    const int status = toolkit.run_main_window();
    toolkit.set_event_handler(nullptr);
    return status;
}

}  // namespace velunor
