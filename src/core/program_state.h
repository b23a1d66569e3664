// The program's shared state: owned by the program (or a test) and handed to every handler.
#pragma once

#include <atomic>
#include <cstdint>

namespace velunor {

// The values the fields below take. The fields stay plain integers: a value outside these is
// possible and handled (a list_mode of 2 shows no list).
enum ListMode : int32_t { kListPending = 0, kListCompleted = 1 };
enum EditWindowMode : int32_t { kEditModeAdd = 0, kEditModeModify = 1, kEditModeHelp = 9 };
enum EditSource : int32_t { kEditSourcePending = 0, kEditSourceCompleted = 1 };

struct ProgramState {
    // kListPending: the list box shows the pending items; kListCompleted: the completed items.
    int32_t list_mode = kListPending;
    // 1-based position in pending_items of the counted-down item; 0 or less: the clock is shown.
    int32_t countdown_position = 0;
    // The ticker loops while this is exactly 1. Written by the window thread, read by the ticker.
    std::atomic<int32_t> ticker_running{0};
    // Panel of the edit window: kEditModeAdd, kEditModeModify or kEditModeHelp.
    int32_t edit_window_mode = kEditModeAdd;
    // kEditSourcePending when the edit window adds or modifies a pending item,
    // kEditSourceCompleted when it modifies a completed one.
    int32_t edit_source = kEditSourcePending;
    // True while the edit window is open: it exists once at a time, and its panel (and so the
    // choice between adding and modifying) stays the one it was opened with.
    bool edit_window_open = false;
    // False while data.db could not be read yet because another program held it locked: the
    // lists in memory are not the user's lists then, so nothing may change or save them.
    bool lists_loaded = true;
    // True while this user may not read data.db: the lists stay unread as above, and the file
    // stays as it is.
    bool data_file_denied = false;
    // The user has been told what the load did with data.db (kept aside, not readable).
    bool load_notice_shown = false;
    // A confirmed change is not on disk yet: every save since it has failed.
    bool unsaved_changes = false;
    // The user has been told of the current run of failed saves; cleared by the next save that
    // succeeds.
    bool save_failure_shown = false;
};

}  // namespace velunor
