// The lists reach the disk however the process ends short of being killed: a library that gives
// up calls exit() (Qt does when the connection to the display breaks, Xlib on an I/O error), and
// that passes the window thread's own exit, which saves.
#pragma once

#include <filesystem>

#include "common/no_copy.h"
#include "core/snapshot_saver.h"

namespace velunor {

// While one lives, exit() first finishes the saver's work: the save being made
// or waiting ends, and lists that could not be saved are written as a rescue copy into
// rescue_dir (SnapshotSaver::finish_for_exit). One at a time; the program makes one, after its
// saver, so that it goes first.
class SaveAtExit : NoCopy {
  public:
    SaveAtExit(SnapshotSaver& saver, std::filesystem::path rescue_dir);
    ~SaveAtExit();

    // What the hook does: see above. Once; later calls do nothing.
    void finish();

  private:
    SnapshotSaver& saver_;
    std::filesystem::path rescue_dir_;
    bool finished_ = false;
};

}  // namespace velunor
