// What every handler works on: the toolkit, the items, the shared state, the clock, the run
// directory and the saver. The program owns one; each test makes its own.
#pragma once

#include <filesystem>

#include "common/datetime.h"
#include "core/program_state.h"
#include "core/snapshot_saver.h"
#include "platform/toolkit.h"
#include "store/item_store.h"

namespace velunor {

struct Context {
    Toolkit& toolkit;
    ItemStore& store;
    ProgramState& state;
    const Clock& clock;
    std::filesystem::path run_dir;
    // Where the lists are read from at start, when that is not run_dir (a data.db left beside
    // the program, which can no longer be written there).
    std::filesystem::path load_dir = {};
    // The thread that saves the lists after a confirmed change; without one (nullptr) the save
    // runs on the window thread, before save_confirmed_change returns.
    SnapshotSaver* saver = nullptr;
};

}  // namespace velunor
